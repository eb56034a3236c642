#pragma once
// The per-window host of drawing: the renderer and its back ends, the fit of the
// logical screen into the back buffer with the bars over its margins, and the
// update and render passes of everything on screen.
#include <cstdint>
#include <memory>
#include <vector>

#include "app/CScreenFit.h"
#include "file/CFile.h"
#include "graphics/CGraphicRenderer.h"
#include "graphics/CFullWindowVideo.h"
#include "graphics/CGraphicsContext.h"
#include "graphics/CLayerEvents.h"
#include "graphics/soft/CSoftRenderer.h"

namespace virelle {

class CGlRenderer;
class CTextSystem;

class CScene {
 public:
  // True on failure. `width` x `height` is the client size of the window; `nativeWindow`
  // is what a hardware back end draws into (the OpenGL back end is tried first unless
  // `forceSoftware`, and the software back end takes over when it cannot start).
  bool Init(int width, int height, bool forceSoftware, void* nativeWindow = nullptr);

  void Refit(int backBufferWidth, int backBufferHeight);
  // The message layers drawn above the layer tree, and whose links take clicks.
  void SetTextSystem(std::shared_ptr<CTextSystem> text) { text_ = std::move(text); }
  // Where the pointer is (logical pixels) and the left button, for the layer
  // events of the next update pass.
  void SetPointer(const SPointerState& pointer) { pointer_ = pointer; }
  // Updates the tree and the message layers and dispatches the layer events.
  void Update(std::uint32_t now);
  // Draws and presents the frame. `unchanged` tells that nothing that draws changed
  // since the last drawn frame (no block ran, no tween, no input, no transition):
  // the frame is then skipped where drawing provably gives the same picture.
  // Returns whether it drew.
  bool Render(bool unchanged = false);
  // The window needs its picture again (uncovered, resized, restored).
  // The window lost its picture. A software frame is still whole in memory; a
  // hardware one is not, and settles again.
  void Invalidate() {
    invalid_ = true;
    if (!softwareMode_) {
      settled_ = false;
      settlingDraws_ = 0;
    }
  }

  int LogicalWidth() const { return logicalWidth_; }
  int LogicalHeight() const { return logicalHeight_; }
  const CScreenFit& Fit() const { return fit_; }
  bool IsSoftwareMode() const { return softwareMode_; }
  CGraphicRenderer& Renderer() { return renderer_; }
  // The archive-aware file factory every game file is opened through.
  const std::shared_ptr<CFileFactory>& Files() const { return files_; }
  // The layer tree and what the graphics tags need.
  CGraphicsContext& Graphics() { return graphics_; }
  // The full-window movie player of the "video" tag.
  CFullWindowVideo& Video() { return *video_; }
  // The software back end's frame (the picture presented and captured by screenshots).
  CSoftRenderer* SoftwareFrame() { return soft_.get(); }

 private:
  // True when the bottom layer is an opaque, untransformed image covering the
  // logical screen: every composition then overwrites every pixel the same way.
  bool CoveredByOpaqueBase() const;
  void Settle();
  bool Transitioning() const;
  bool HasMessageLayers() const;
  // The UI objects and the text field, above the tree and below the message layers.
  void UpdateWidgets();
  void RenderWidgets();

  CGraphicRenderer renderer_;
  std::shared_ptr<CFileFactory> files_;
  std::shared_ptr<CSoftRenderer> soft_;
  std::shared_ptr<CGlRenderer> gl_;  // set while the OpenGL back end is active
  CScreenFit fit_;
  CGraphicsContext graphics_;
  CMatrix2D base_;  // logical screen to back buffer
  std::shared_ptr<CTextSystem> text_;
  std::unique_ptr<CFullWindowVideo> video_;
  SPointerState pointer_;
  int logicalWidth_ = 0;
  int logicalHeight_ = 0;
  bool sideCut_ = false;
  bool softwareMode_ = true;
  int clearCountdown_ = 2;
  bool invalid_ = true;
  bool blankShown_ = false;  // the last frame presented was a cleared empty one
  // Unchanged drawings of a tree that does not cover the screen: the software frame
  // of the last one (to see when drawing changes nothing more), or their count.
  static constexpr int kSettlingDraws = 256;
  bool settled_ = false;
  int settlingDraws_ = 0;
  std::vector<std::uint8_t> keptFrame_;
};

}  // namespace virelle
