#pragma once
// A node of the layer tree. It shows a front page and stages changes on a back
// page; both the page object and the children map are copied on first write, and
// Flip makes the staged state the shown one. Kinds: 0 group (a property holder
// whose transform applies to named children), 1 a wrapped display object,
// 2 an image layer.
#include <map>
#include <memory>
#include <string>

#include "graphics/CDisplayObject.h"

namespace virelle {

class CProgressiveDisplayObjectSet;

enum ENodeKind : int {
  NODE_GROUP = 0,
  NODE_OBJECT = 1,
  NODE_LAYER = 2,
};

// The page object of a group: its own properties transform the children of the
// node that is drawing it.
class CPropertyHolder : public CDisplayObject {
 public:
  std::shared_ptr<IDisplayObject> Clone(bool copyState) const override;
  // The node whose children this page draws; set by the node around each pass.
  void SetOwner(CProgressiveDisplayObjectSet* owner) { owner_ = owner; }

 protected:
  void OnUpdate(const CMatrix2D& world, float alpha, int flags) override;
  void OnRender(const CMatrix2D& world, float alpha, int flags) override;

 private:
  CProgressiveDisplayObjectSet* owner_ = nullptr;
};

class CProgressiveDisplayObjectSet : public virtual IDisplayObject {
 public:
  using NodePtr = std::shared_ptr<CProgressiveDisplayObjectSet>;
  using Children = std::map<std::string, NodePtr>;

  // An empty group.
  CProgressiveDisplayObjectSet();
  // A node of kind 1 or 2 showing `object` on both pages.
  CProgressiveDisplayObjectSet(int kind, std::shared_ptr<IDisplayObject> object);
  CProgressiveDisplayObjectSet(const CProgressiveDisplayObjectSet&) = delete;
  CProgressiveDisplayObjectSet& operator=(const CProgressiveDisplayObjectSet&) = delete;

  // IDisplayObject: getters read the front page; setters write the front page and,
  // when split, the back page too.
  int GetLeft() const override { return Front().GetLeft(); }
  int GetTop() const override { return Front().GetTop(); }
  int GetRight() const override { return Front().GetRight(); }
  int GetBottom() const override { return Front().GetBottom(); }
  int GetWidth() const override { return Front().GetWidth(); }
  int GetHeight() const override { return Front().GetHeight(); }
  std::shared_ptr<IDisplayObject> Clone(bool copyState) const override { return CloneNode(copyState); }
  void Update(const CMatrix2D& parent, float parentAlpha) override;
  void Render(const CMatrix2D& parent, float parentAlpha) override;
  int GetAlpha() const override { return Front().GetAlpha(); }
  int GetAnchorX() const override { return Front().GetAnchorX(); }
  int GetAnchorY() const override { return Front().GetAnchorY(); }
  int GetXScale() const override { return Front().GetXScale(); }
  int GetYScale() const override { return Front().GetYScale(); }
  int GetRotate() const override { return Front().GetRotate(); }
  bool GetReverseX() const override { return Front().GetReverseX(); }
  bool GetReverseY() const override { return Front().GetReverseY(); }
  const IRect& GetClip() const override { return Front().GetClip(); }
  int GetLayerMode() const override { return Front().GetLayerMode(); }
  bool GetVisible() const override { return Front().GetVisible(); }
  int GetChangeFlags() const override { return Front().GetChangeFlags(); }
  void SetLeft(int v) override { ForEachPage([v](IDisplayObject& o) { o.SetLeft(v); }); }
  void SetTop(int v) override { ForEachPage([v](IDisplayObject& o) { o.SetTop(v); }); }
  void SetAlpha(int v) override { ForEachPage([v](IDisplayObject& o) { o.SetAlpha(v); }); }
  void SetAnchorX(int v) override { ForEachPage([v](IDisplayObject& o) { o.SetAnchorX(v); }); }
  void SetAnchorY(int v) override { ForEachPage([v](IDisplayObject& o) { o.SetAnchorY(v); }); }
  void SetXScale(int v) override { ForEachPage([v](IDisplayObject& o) { o.SetXScale(v); }); }
  void SetYScale(int v) override { ForEachPage([v](IDisplayObject& o) { o.SetYScale(v); }); }
  void SetRotate(int v) override { ForEachPage([v](IDisplayObject& o) { o.SetRotate(v); }); }
  void SetReverseX(bool v) override { ForEachPage([v](IDisplayObject& o) { o.SetReverseX(v); }); }
  void SetReverseY(bool v) override { ForEachPage([v](IDisplayObject& o) { o.SetReverseY(v); }); }
  void SetClip(const IRect& r) override { ForEachPage([&r](IDisplayObject& o) { o.SetClip(r); }); }
  void SetLayerMode(int v) override { ForEachPage([v](IDisplayObject& o) { o.SetLayerMode(v); }); }
  void SetVisible(bool v) override { ForEachPage([v](IDisplayObject& o) { o.SetVisible(v); }); }

  // Update or render the back state (what a flip would show).
  virtual void UpdateBack(const CMatrix2D& parent, float parentAlpha);
  virtual void RenderBack(const CMatrix2D& parent, float parentAlpha);
  virtual int GetKind() const { return kind_; }
  // Resolves a dot-separated path among the back children; true on failure.
  virtual bool FindInto(const std::string& path, NodePtr& out) const;
  virtual NodePtr Find(const std::string& path) const;
  virtual const Children& GetFrontChildren() const { return children_[frontChildren_]; }
  virtual const Children& GetBackChildren() const { return children_[backChildren_]; }
  virtual std::shared_ptr<IDisplayObject> PeekBackPage() const { return pages_[backPage_]; }
  // The back page object, split from the front page first (copy on write).
  virtual std::shared_ptr<IDisplayObject> GetBackPage();
  // Inserts, replaces or (with an empty node) removes the node at path.
  virtual void SetChild(const std::string& path, NodePtr node);
  // Makes the back state the front state, recursively.
  virtual void Flip();
  virtual void UpdateChildren(const CMatrix2D& matrix, float alpha);
  virtual void RenderChildren(const CMatrix2D& matrix, float alpha);

  std::shared_ptr<IDisplayObject> GetFrontPage() const { return pages_[frontPage_]; }

  // An object of the concrete class; copyState copies kind, pages, children and indices.
  virtual NodePtr CloneNode(bool copyState) const;

 protected:
  virtual NodePtr CreateEmpty() const { return std::make_shared<CProgressiveDisplayObjectSet>(); }
  // Copies kind, pages, children and indices; subclasses add their own fields.
  virtual void CopyNodeStateTo(CProgressiveDisplayObjectSet& to) const;
  // Called after the back page object was replaced by a clone.
  virtual void OnBackPageSplit() {}
  virtual bool SharesPages() const { return false; }

  const IDisplayObject& Front() const { return *pages_[frontPage_]; }
  int FrontPageIndex() const { return frontPage_; }
  int BackPageIndex() const { return backPage_; }

  template <typename Fn>
  void ForEachPage(Fn fn) {
    fn(*pages_[frontPage_]);
    if (backPage_ != frontPage_) fn(*pages_[backPage_]);
  }

 private:
  void SplitChildren();
  // The children of the shown (or, inside a back pass, the staged) state, in name order.
  void PassChildren(const CMatrix2D& matrix, float alpha, bool render);
  // Runs a pass of `page`, letting a group's holder draw this node's children.
  void Pass(IDisplayObject& page, const CMatrix2D& parent, float parentAlpha, bool render, bool back);

  int kind_ = NODE_GROUP;
  std::shared_ptr<IDisplayObject> pages_[2];
  Children children_[2];
  int frontPage_ = 0, backPage_ = 0;
  int frontChildren_ = 0, backChildren_ = 0;
  bool renderingBack_ = false;
};

}  // namespace virelle
