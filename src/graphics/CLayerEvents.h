#pragma once
// The pointer events of layers. Every image layer checks itself during the update
// pass (click, roll-over, roll-out, drag-in, drag, drag-out; a drag moves the
// layer at once); the handlers that fire are only posted then, in update order,
// and run together after the pass, so that a handler which deletes layers, resets
// the game or loads a save never runs while the tree is being walked.
#include <vector>

#include "graphics/ILayer.h"

namespace virelle {

// The pointer as the layer events of one frame see it (logical pixels).
struct SPointerState {
  // Until the first frame sets it, far from every layer (-1 still hits column 0).
  int x = -0x8000;
  int y = -0x8000;
  bool pushed = false;  // the left button went down in this frame
  bool down = false;    // the left button is down
};

class CLayerEvents {
 public:
  static void SetPointer(const SPointerState& pointer) { Instance().pointer_ = pointer; }
  static const SPointerState& Pointer() { return Instance().pointer_; }
  // A copy of `handler` to run after the update pass.
  static void Post(const LayerHandler& handler);
  // Runs and forgets what was posted, in the order posted (handlers posted while
  // these run wait for the next call).
  static void RunPosted();
  static void DropPosted() { Instance().posted_.clear(); }
  static std::size_t PostedCount() { return Instance().posted_.size(); }

 private:
  static CLayerEvents& Instance();

  SPointerState pointer_;
  std::vector<LayerHandler> posted_;
};

}  // namespace virelle
