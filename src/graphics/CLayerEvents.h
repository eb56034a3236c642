#pragma once
// Pointer events for layers with handlers: once a frame, after the update pass has
// placed every layer, the layers under the cursor get roll-over and roll-out when
// that changes, and the topmost one with a click handler gets the click of a
// left-button press.
#include <memory>
#include <vector>

#include "graphics/ILayer.h"

namespace virelle {

class CProgressiveDisplayObjectSet;

class CLayerEvents {
 public:
  // The visible layers of the tree under `root` that have a handler, topmost (last
  // drawn) first, appended to `out`.
  static void CollectTargets(const CProgressiveDisplayObjectSet& root, std::vector<std::shared_ptr<ILayer>>& out);

  // One frame of events at the logical point (x, y); `pushed` tells that the left
  // button went down in this frame. `topFirst` lists the candidates, topmost first.
  void Dispatch(const std::vector<std::shared_ptr<ILayer>>& topFirst, int x, int y, bool pushed);

 private:
  // The layers the pointer was over in the previous frame.
  std::vector<std::weak_ptr<ILayer>> over_;
};

}  // namespace virelle
