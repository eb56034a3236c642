#pragma once
// The per-window host of drawing: the renderer and its back ends, the fit of the
// logical screen into the back buffer with the bars over its margins, and the
// update and render passes of everything on screen.
#include <memory>

#include "app/CScreenFit.h"
#include "file/CFile.h"
#include "graphics/CGraphicRenderer.h"
#include "graphics/CGraphicsContext.h"
#include "graphics/soft/CSoftRenderer.h"

namespace virelle {

class CScene {
 public:
  // True on failure. `width` x `height` is the client size of the window.
  bool Init(int width, int height, bool forceSoftware);

  void Refit(int backBufferWidth, int backBufferHeight);
  void Update(std::uint32_t now);
  // Draws and presents the frame; a frame that would give the same picture as the
  // one on screen is skipped. Returns whether it drew.
  bool Render();
  // The window needs its picture again (uncovered, resized, restored).
  void Invalidate() { invalid_ = true; }

  int LogicalWidth() const { return logicalWidth_; }
  int LogicalHeight() const { return logicalHeight_; }
  const CScreenFit& Fit() const { return fit_; }
  bool IsSoftwareMode() const { return softwareMode_; }
  CGraphicRenderer& Renderer() { return renderer_; }
  // The archive-aware file factory every game file is opened through.
  const std::shared_ptr<CFileFactory>& Files() const { return files_; }
  // The layer tree and what the graphics tags need.
  CGraphicsContext& Graphics() { return graphics_; }
  // The software back end's frame (the picture presented and captured by screenshots).
  CSoftRenderer* SoftwareFrame() { return soft_.get(); }

 private:
  bool Transitioning() const;

  CGraphicRenderer renderer_;
  std::shared_ptr<CFileFactory> files_;
  std::shared_ptr<CSoftRenderer> soft_;
  CScreenFit fit_;
  CGraphicsContext graphics_;
  CMatrix2D base_;  // logical screen to back buffer
  int logicalWidth_ = 0;
  int logicalHeight_ = 0;
  bool sideCut_ = false;
  bool softwareMode_ = true;
  int clearCountdown_ = 2;
  bool invalid_ = true;
};

}  // namespace virelle
