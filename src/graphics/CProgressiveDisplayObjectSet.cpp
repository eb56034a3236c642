/*
 * Implements a layer-tree node that shows one state while another is staged, using two page slots
 * and two children maps, each with a front and a back index. GetBackPage and SetChild copy the
 * front slot into the other one on the first write; Flip then makes the back indices the front
 * ones and frees the old front slot. Update and Render draw the front state, UpdateBack and
 * RenderBack the staged one. For groups, the page's CPropertyHolder calls back into this node to
 * draw its children.
 */
#include "graphics/CProgressiveDisplayObjectSet.h"

#include <vector>

namespace virelle {

namespace {
// Splits a path at its first '.'.
void SplitPath(const std::string& path, std::string& head, std::string& rest, bool& hasRest) {
  // Example: "a.b.c" gives head "a", rest "b.c"; "a" gives head "a" with hasRest false; "a." gives
  // an empty rest with hasRest true.
  const std::size_t dot = path.find('.');
  hasRest = dot != std::string::npos;
  head = hasRest ? path.substr(0, dot) : path;
  rest = hasRest ? path.substr(dot + 1) : std::string();
}
}  // namespace

std::shared_ptr<IDisplayObject> CPropertyHolder::Clone(bool copyState) const {
  auto copy = std::make_shared<CPropertyHolder>();
  if (copyState) CopyStateTo(*copy);
  return copy;
}

void CPropertyHolder::OnUpdate(const CMatrix2D& world, float alpha, int) {
  // A holder with no owner, outside a node's pass, draws nothing.
  if (owner_) owner_->UpdateChildren(world, alpha);
}

void CPropertyHolder::OnRender(const CMatrix2D& world, float alpha, int) {
  if (owner_) owner_->RenderChildren(world, alpha);
}

// Both indices start at 0, so front and back share slot 0 until the first write.
CProgressiveDisplayObjectSet::CProgressiveDisplayObjectSet() { pages_[0] = std::make_shared<CPropertyHolder>(); }

CProgressiveDisplayObjectSet::CProgressiveDisplayObjectSet(int kind, std::shared_ptr<IDisplayObject> object)
    : kind_(kind) {
  // A missing object, or kind group, yields a group with a fresh property holder.
  if (!object || kind_ == NODE_GROUP) {
    kind_ = NODE_GROUP;
    object = std::make_shared<CPropertyHolder>();
  }
  pages_[0] = std::move(object);
}

void CProgressiveDisplayObjectSet::Pass(IDisplayObject& page, const CMatrix2D& parent, float parentAlpha, bool render,
                                        bool back) {
  auto* holder = kind_ == NODE_GROUP ? dynamic_cast<CPropertyHolder*>(&page) : nullptr;
  // Owner is set only for the pass, since CopyNodeStateTo shares holders between clones.
  if (holder) holder->SetOwner(this);
  // Saved and restored so a nested pass on this node leaves the flag as it was.
  const bool wasBack = renderingBack_;
  renderingBack_ = back;
  if (render) page.Render(parent, parentAlpha);
  else page.Update(parent, parentAlpha);
  renderingBack_ = wasBack;
  if (holder) holder->SetOwner(nullptr);
}

void CProgressiveDisplayObjectSet::Update(const CMatrix2D& parent, float parentAlpha) {
  // The copy keeps the page alive even if a handler flips or replaces it during the pass.
  auto page = pages_[frontPage_];  // kept alive through the pass
  Pass(*page, parent, parentAlpha, false, false);
}

void CProgressiveDisplayObjectSet::Render(const CMatrix2D& parent, float parentAlpha) {
  auto page = pages_[frontPage_];
  Pass(*page, parent, parentAlpha, true, false);
}

void CProgressiveDisplayObjectSet::UpdateBack(const CMatrix2D& parent, float parentAlpha) {
  auto page = pages_[backPage_];
  Pass(*page, parent, parentAlpha, false, true);
}

void CProgressiveDisplayObjectSet::RenderBack(const CMatrix2D& parent, float parentAlpha) {
  auto page = pages_[backPage_];
  Pass(*page, parent, parentAlpha, true, true);
}

void CProgressiveDisplayObjectSet::UpdateChildren(const CMatrix2D& matrix, float alpha) {
  PassChildren(matrix, alpha, false);
}

void CProgressiveDisplayObjectSet::RenderChildren(const CMatrix2D& matrix, float alpha) {
  PassChildren(matrix, alpha, true);
}

void CProgressiveDisplayObjectSet::PassChildren(const CMatrix2D& matrix, float alpha, bool render) {
  const bool back = renderingBack_;
  // The holder's callback carries no front/back flag, so the map is chosen by renderingBack_ from
  // Pass.
  const Children& map = back ? children_[backChildren_] : children_[frontChildren_];
  // Handlers run during the pass may change the tree: walk a snapshot.
  std::vector<NodePtr> nodes;
  nodes.reserve(map.size());
  for (const auto& [name, node] : map) nodes.push_back(node);
  for (const NodePtr& node : nodes) {
    if (render) back ? node->RenderBack(matrix, alpha) : node->Render(matrix, alpha);
    else back ? node->UpdateBack(matrix, alpha) : node->Update(matrix, alpha);
  }
}

CProgressiveDisplayObjectSet::NodePtr CProgressiveDisplayObjectSet::CloneNode(bool copyState) const {
  NodePtr copy = CreateEmpty();
  if (copyState) CopyNodeStateTo(*copy);
  return copy;
}

void CProgressiveDisplayObjectSet::CopyNodeStateTo(CProgressiveDisplayObjectSet& to) const {
  to.kind_ = kind_;
  // Pages and children are shared, not deep-copied; a later write on either node splits only its
  // own slots.
  to.pages_[0] = pages_[0];
  to.pages_[1] = pages_[1];
  to.children_[0] = children_[0];
  to.children_[1] = children_[1];
  to.frontPage_ = frontPage_;
  to.backPage_ = backPage_;
  to.frontChildren_ = frontChildren_;
  to.backChildren_ = backChildren_;
}

std::shared_ptr<IDisplayObject> CProgressiveDisplayObjectSet::GetBackPage() {
  // Splits once per flip; when front and back already differ the existing back page is returned.
  // Example: front 0 puts the clone in slot 1.
  if (frontPage_ == backPage_ && !SharesPages()) {
    backPage_ = 1 - frontPage_;
    pages_[backPage_] = pages_[frontPage_]->Clone(true);
    OnBackPageSplit();
  }
  return pages_[backPage_];
}

bool CProgressiveDisplayObjectSet::FindInto(const std::string& path, NodePtr& out) const {
  out = Find(path);
  return !out;
}

CProgressiveDisplayObjectSet::NodePtr CProgressiveDisplayObjectSet::Find(const std::string& path) const {
  std::string head, rest;
  bool hasRest;
  SplitPath(path, head, rest, hasRest);
  // Only staged children are searched, so nodes added since the last flip are found.
  const Children& back = children_[backChildren_];
  auto it = back.find(head);
  if (it == back.end()) return nullptr;
  if (!hasRest) return it->second;
  if (it->second->GetKind() != NODE_GROUP) return nullptr;
  return it->second->Find(rest);
}

void CProgressiveDisplayObjectSet::SplitChildren() {
  if (frontChildren_ != backChildren_) return;
  backChildren_ = 1 - frontChildren_;
  // Shallow copy: node pointers are shared, and the front map keeps what is shown.
  children_[backChildren_] = children_[frontChildren_];
}

void CProgressiveDisplayObjectSet::SetChild(const std::string& path, NodePtr node) {
  std::string head, rest;
  bool hasRest;
  SplitPath(path, head, rest, hasRest);
  if (hasRest) {
    NodePtr child;
    auto it = children_[backChildren_].find(head);
    if (it != children_[backChildren_].end()) {
      child = it->second;
      // A non-group in the middle of the path makes the call do nothing.
      if (child->GetKind() != NODE_GROUP) return;
    } else {
      if (!node) return;
      SplitChildren();
      // A new empty group of this node's concrete class.
      child = CloneNode(false);
      children_[backChildren_][head] = child;
    }
    // The intermediate splits its own children; this node's map is untouched.
    child->SetChild(rest, std::move(node));
    return;
  }
  if (!node) {
    // Removing something absent changes nothing and splits nothing.
    if (children_[backChildren_].count(head) == 0) return;
    SplitChildren();
    children_[backChildren_].erase(head);
    return;
  }
  SplitChildren();
  children_[backChildren_][head] = std::move(node);
}

void CProgressiveDisplayObjectSet::Flip() {
  // Children are flipped through the back map, so the whole staged subtree becomes shown.
  for (const auto& [name, node] : children_[backChildren_]) node->Flip();
  if (frontPage_ != backPage_) pages_[frontPage_].reset();
  if (frontChildren_ != backChildren_) children_[frontChildren_].clear();
  // Front equals back again, so the next write splits into the freed slot.
  frontPage_ = backPage_;
  frontChildren_ = backChildren_;
}

}  // namespace virelle
