#pragma once
// The drawing back end. The software back end composes into a 32-bit memory frame;
// hardware back ends draw textured quads. The window code presents the frame.
#include <memory>

#include "graphics/ISurface.h"

namespace virelle {

// What a back end needs to know about the window it draws for.
struct RenderWindow {
  void* native = nullptr;  // back-end specific (for example an SDL window); may be null
  int width = 0;           // client size in pixels
  int height = 0;
};

class IGraphicRenderer {
 public:
  virtual ~IGraphicRenderer() = default;
  // Prepares the back end for the window; true on failure.
  virtual bool Init(const RenderWindow& window) = 0;
  virtual void RenderStart() = 0;
  // Ends the frame and shows it.
  virtual void RenderEnd() = 0;
  // Clears the screen target to black.
  virtual void Clear() = 0;
  virtual int GetWidth() const = 0;
  virtual int GetHeight() const = 0;
  // The current target surface; empty for the screen.
  virtual std::shared_ptr<ISurface> GetRenderTarget() const = 0;
  // Later drawing goes to that surface; empty selects the screen.
  virtual void SetRenderTarget(std::shared_ptr<ISurface> surface) = 0;
  // Copies the screen into `surface`, recreated at screen size with format 1.
  virtual void Capture(ISurface& surface) = 0;
};

}  // namespace virelle
