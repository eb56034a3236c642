/*
 * Keeps a typed ILayer pointer beside each page slot of a node, in step with the base class's copy
 * on write and flip.
 */
#include "graphics/CProgressiveLayerSet.h"

namespace virelle {

const LayerHandler CProgressiveLayerSet::kNone;

// A null layer makes a group node with no layers.
CProgressiveLayerSet::CProgressiveLayerSet(std::shared_ptr<ILayer> layer)
    : CProgressiveDisplayObjectSet(layer ? NODE_LAYER : NODE_GROUP, layer) {
  layers_[0] = std::move(layer);
}

CProgressiveLayerSet::CProgressiveLayerSet(std::shared_ptr<IDisplayObject> object)
    : CProgressiveDisplayObjectSet(NODE_OBJECT, std::move(object)) {}

void CProgressiveLayerSet::CopyNodeStateTo(CProgressiveDisplayObjectSet& to) const {
  CProgressiveDisplayObjectSet::CopyNodeStateTo(to);
  if (auto* set = dynamic_cast<CProgressiveLayerSet*>(&to)) {
    set->layers_[0] = layers_[0];
    set->layers_[1] = layers_[1];
  }
}

void CProgressiveLayerSet::Flip() {
  const int oldFront = FrontPageIndex();
  const bool split = oldFront != BackPageIndex();
  CProgressiveDisplayObjectSet::Flip();
  // Indices are read before the base Flip makes them equal; only a split leaves an old layer to
  // free.
  if (split) layers_[oldFront].reset();
}

void CProgressiveLayerSet::OnBackPageSplit() {
  // Null when the cloned page is not an ILayer.
  if (GetKind() == NODE_LAYER) layers_[BackPageIndex()] = std::dynamic_pointer_cast<ILayer>(PeekBackPage());
}

}  // namespace virelle
