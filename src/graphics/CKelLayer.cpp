/*
 * Implements the layer node that the scripts work with: lookups that copy or collect subtrees by
 * dotted path, tween bookkeeping through the global tween registry, and movie playback tied to
 * drawing. CollectTree recurses only into group nodes that are CKelLayers, and names each
 * descendant by its parent's key plus '.' plus its own name. Render and RenderBack both advance
 * the attached movie before drawing, so a newly decoded picture reaches the page layers within the
 * same frame.
 */
#include "graphics/CKelLayer.h"

#include <vector>

#include "graphics/CMja.h"
#include "graphics/DisplayAttributes.h"
#include "graphics/Tween.h"

namespace virelle {

bool CKelLayer::FindCopy(const std::string& path, NodePtr& out) const {
  NodePtr found = Find(path);
  out = found ? found->CloneNode(true) : nullptr;
  // The inverted result follows the true-on-failure rule: a missing path leaves out null and
  // returns true.
  return !out;
}

void CKelLayer::CollectTree(const std::string& path, NodeMap& out, const std::string& prefix) const {
  // With an empty path, every back child is keyed by prefix plus name. For example, a group 'ui'
  // holding 'btn' yields the keys 'ui' and 'ui.btn'.
  if (path.empty()) {
    for (const auto& [name, node] : GetBackChildren()) {
      out[prefix + name] = node;
      if (node->GetKind() != NODE_GROUP) continue;
      if (auto* group = dynamic_cast<const CKelLayer*>(node.get())) group->CollectTree(std::string(), out, prefix + name + ".");
    }
    return;
  }
  NodePtr node = Find(path);
  if (!node) return;
  // The prefix is ignored on this branch: the found node is keyed by path itself, and its
  // descendants by path plus '.'.
  out[path] = node;
  if (node->GetKind() != NODE_GROUP) return;
  if (auto* group = dynamic_cast<const CKelLayer*>(node.get())) group->CollectTree(std::string(), out, path + ".");
}

void CKelLayer::ApplyAttributes(const CScriptBlock::Attributes& attributes) {
  ApplyDisplayAttributes(*GetBackPage(), attributes);
}

void CKelLayer::StopTweens() {
  // The loop walks a local set, so changes to tweens_ made while stopping do not affect it.
  // Handles no longer in the registry are skipped.
  const std::set<int> handles = std::move(tweens_);
  // A moved-from set is valid but unspecified, so clear makes it definitely empty.
  tweens_.clear();
  for (int handle : handles)
    if (ITween* tween = CTweenRegistry::GetInstance().Find(handle)) tween->Stop();
}

void CKelLayer::FinishTweens() {
  const std::set<int> handles = std::move(tweens_);
  tweens_.clear();
  for (int handle : handles)
    if (ITween* tween = CTweenRegistry::GetInstance().Find(handle)) tween->Finish();
}

bool CKelLayer::IsTweening() const {
  // Ended tweens and handles the registry no longer knows do not count. Only group nodes look
  // further, into their back children.
  for (int handle : tweens_) {
    ITween* tween = CTweenRegistry::GetInstance().Find(handle);
    if (tween != nullptr && !tween->IsEnded()) return true;
  }
  if (GetKind() != NODE_GROUP) return false;
  for (const auto& [name, node] : GetBackChildren())
    if (auto* child = dynamic_cast<const CKelLayer*>(node.get()); child && child->IsTweening()) return true;
  return false;
}

void CKelLayer::SetEnabled(bool enabled) {
  if (GetKind() != NODE_GROUP) return;
  for (const auto& [name, node] : GetBackChildren())
    if (auto* child = dynamic_cast<CKelLayer*>(node.get())) child->SetEnabled(enabled);
}

void CKelLayer::CopyNodeStateTo(CProgressiveDisplayObjectSet& to) const {
  CProgressiveLayerSet::CopyNodeStateTo(to);
  // The CKelLayer fields are copied only when the target is itself a CKelLayer. The movie player
  // is shared through the shared pointer, not duplicated.
  if (auto* kel = dynamic_cast<CKelLayer*>(&to)) {
    kel->restoreOpacity_ = restoreOpacity_;
    kel->sharedPage_ = sharedPage_;
    kel->tweens_ = tweens_;
    kel->movie_ = movie_;
    kel->movieVersion_ = movieVersion_;
  }
}

void CKelLayer::SetMovie(std::shared_ptr<CMja> movie) {
  movie_ = std::move(movie);
  // Recording the current version means the first AdvanceMovie re-hands the surface only after a
  // later decode. A null movie resets the version to 0.
  movieVersion_ = movie_ ? movie_->GetVersion() : 0;
}

void CKelLayer::AdvanceMovie() {
  if (!movie_) return;
  movie_->Advance();
  // An unchanged version means Advance decoded no new picture, so the surface is not handed over
  // again.
  if (movie_->GetVersion() == movieVersion_) return;
  movieVersion_ = movie_->GetVersion();
  // Handing the surface over again tells the page layers their picture changed.
  if (std::shared_ptr<ISurface> surface = GetSurface()) SetSurface(surface);
}

void CKelLayer::Render(const CMatrix2D& parent, float parentAlpha) {
  AdvanceMovie();
  CProgressiveLayerSet::Render(parent, parentAlpha);
}

void CKelLayer::RenderBack(const CMatrix2D& parent, float parentAlpha) {
  AdvanceMovie();
  CProgressiveLayerSet::RenderBack(parent, parentAlpha);
}

}  // namespace virelle
