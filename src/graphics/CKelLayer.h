#pragma once
// The layer tree node the scripts work with: adds the restore opacity, the
// shared-page flag, the handles of the tweens acting on the node, and the helpers
// of the layer tags (copies, collecting subtrees, applying display attributes).
#include <map>
#include <set>
#include <string>

#include "graphics/CProgressiveLayerSet.h"
#include "script/CScriptBlock.h"

namespace virelle {

class CMja;

class CKelLayer : public CProgressiveLayerSet {
 public:
  using NodeMap = std::map<std::string, NodePtr>;

  CKelLayer() = default;
  explicit CKelLayer(std::shared_ptr<ILayer> layer) : CProgressiveLayerSet(std::move(layer)) {}
  explicit CKelLayer(std::shared_ptr<IDisplayObject> object) : CProgressiveLayerSet(std::move(object)) {}

  // Like FindInto, but stores a copy (with state) of the found node; true on failure.
  virtual bool FindCopy(const std::string& path, NodePtr& out) const;
  // out[prefix + name] for the node at path (every node when path is empty) and its descendants.
  virtual void CollectTree(const std::string& path, NodeMap& out, const std::string& prefix) const;
  virtual void Collect(const std::string& path, NodeMap& out) const { CollectTree(path, out, std::string()); }
  // The common display attributes of a tag, applied to the back page.
  virtual void ApplyAttributes(const CScriptBlock::Attributes& attributes);
  virtual void AddTween(int handle) { tweens_.insert(handle); }
  virtual void StopTweens();
  virtual void FinishTweens();
  // Is a tween of this node, or of any back descendant, still running?
  virtual bool IsTweening() const;
  // Passed on to every back child; nothing stores it.
  virtual void SetEnabled(bool enabled);

  // A movie layer holds its player: drawing the node advances the movie first.
  void SetMovie(std::shared_ptr<CMja> movie);
  const std::shared_ptr<CMja>& GetMovie() const { return movie_; }
  void Render(const CMatrix2D& parent, float parentAlpha) override;
  void RenderBack(const CMatrix2D& parent, float parentAlpha) override;

  int GetRestoreOpacity() const { return restoreOpacity_; }
  void SetRestoreOpacity(int alpha) { restoreOpacity_ = alpha; }
  bool GetSharedPage() const { return sharedPage_; }
  void SetSharedPage(bool shared) { sharedPage_ = shared; }

 protected:
  NodePtr CreateEmpty() const override { return std::make_shared<CKelLayer>(); }
  void CopyNodeStateTo(CProgressiveDisplayObjectSet& to) const override;
  bool SharesPages() const override { return sharedPage_; }

 private:
  int restoreOpacity_ = 255;
  bool sharedPage_ = false;
  std::set<int> tweens_;
  std::shared_ptr<CMja> movie_;
  std::uint64_t movieVersion_ = 0;  // the movie picture the page layers were last given

  void AdvanceMovie();
};

}  // namespace virelle
