#pragma once
// The OpenGL back end: every layer is one textured quad drawn with hardware blending
// into a back buffer at the window's size, through an OpenGL 2.1 context on an SDL
// window (RenderWindow::native is the SDL_Window).
//
// Quads for the screen are collected during the frame and drawn at RenderEnd; a frame
// whose quads, textures and screen are the same as the last presented one is not
// drawn again. Quads for a render target surface are drawn at once.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/IGraphicRenderer.h"

namespace virelle {

class CGlSurface;

struct SGlVertex {
  float x = 0, y = 0;    // back-buffer (or target) pixels
  float u = 0, v = 0;    // image texture coordinates
  float u2 = 0, v2 = 0;  // mask texture coordinates
};

// One layer as drawn: the corners in drawing order (a fan), the image and its mask.
struct SGlQuad {
  enum EShade : int {
    SHADE_ALPHA = 0,       // colour as is, alpha = image alpha x mask x opacity
    SHADE_TO_WHITE = 1,    // multiply: colour blended toward white by (1 - alpha)
    SHADE_TO_BLACK = 2,    // screen: colour blended toward black by (1 - alpha)
  };
  enum EBlend : int {
    BLEND_NONE = 0,      // the quad replaces what is below
    BLEND_ALPHA = 1,     // src x alpha + dst x (1 - alpha)
    BLEND_ADD = 2,       // src x alpha + dst
    BLEND_MULTIPLY = 3,  // dst x src
    BLEND_SCREEN = 4,    // src x (1 - dst) + dst
  };
  std::shared_ptr<CGlSurface> image;
  std::shared_ptr<CGlSurface> mask;
  SGlVertex corners[4];
  float opacity = 1.0f;
  int shade = SHADE_ALPHA;
  int blend = BLEND_ALPHA;
  bool linear = false;       // linear filtering, else point sampling
  bool opaqueImage = false;  // the image has no alpha channel (format 1)
};

class CGlRenderer : public IGraphicRenderer {
 public:
  CGlRenderer();
  ~CGlRenderer() override;
  CGlRenderer(const CGlRenderer&) = delete;
  CGlRenderer& operator=(const CGlRenderer&) = delete;

  // Creates the context on the SDL window and builds the layer shader; true on failure
  // (GetLastError says why).
  bool Init(const RenderWindow& window) override;
  void RenderStart() override;
  void RenderEnd() override;
  void Clear() override;
  int GetWidth() const override { return width_; }
  int GetHeight() const override { return height_; }
  std::shared_ptr<ISurface> GetRenderTarget() const override { return target_; }
  void SetRenderTarget(std::shared_ptr<ISurface> surface) override;
  void Capture(ISurface& surface) override;

  const std::string& GetLastError() const { return lastError_; }
  bool IsReady() const { return context_ != nullptr; }
  // Increases with every new context: GL objects of an older one are gone.
  std::uint64_t GetGeneration() const { return generation_; }
  bool RequiresPowerOfTwo() const { return powerOfTwo_; }
  bool SupportsRenderTargets() const { return framebuffers_; }
  // Test hook: behave like a context without non-power-of-two textures.
  void SetRequirePowerOfTwo(bool on) { powerOfTwo_ = on; }
  // The part of the back buffer the logical screen covers; drawing outside it is cut
  // and the rest stays black (the letterbox bars). Empty: the whole back buffer.
  void SetScreenArea(int x, int y, int width, int height);
  // Throws the context away and makes a new one, as after a lost device or a window
  // recreated for full screen: textures are uploaded again from memory, render
  // targets are recreated empty. True on failure (drawing stops until a later success).
  bool RecreateContext();
  // Whether the last RenderEnd presented nothing because nothing changed.
  bool LastFrameSkipped() const { return lastSkipped_; }
  // Waits until the GL has drawn everything asked of it (for measurements).
  void WaitIdle();

  // Draws a quad: at once into a render target, or at RenderEnd onto the screen.
  void DrawQuad(SGlQuad quad);
  // Clears a render target surface to a colour (0xAARRGGBB).
  void FillTarget(CGlSurface& surface, std::uint32_t value);

 private:
  struct SRecorded {
    SGlQuad quad;
    std::uint64_t imageVersion = 0;
    std::uint64_t maskVersion = 0;
    bool operator==(const SRecorded& o) const;
  };

  bool CreateContext();
  void DestroyContext();
  bool BuildProgram();
  void UpdateDrawableSize();
  // Draws the recorded screen quads from a black back buffer.
  void DrawScreen();
  void ExecuteQuad(const SGlQuad& quad, int targetWidth, int targetHeight, bool flipY);
  void Fail(std::string text) { lastError_ = std::move(text); }

  void* window_ = nullptr;   // SDL_Window
  void* context_ = nullptr;  // SDL_GLContext
  std::uint64_t generation_ = 0;
  unsigned int program_ = 0;
  int locView_ = -1, locImage_ = -1, locMask_ = -1, locOpacity_ = -1, locOpaque_ = -1, locUseMask_ = -1,
      locShade_ = -1;
  bool powerOfTwo_ = false;
  bool framebuffers_ = false;
  int width_ = 0, height_ = 0;
  int areaX_ = 0, areaY_ = 0, areaW_ = 0, areaH_ = 0;
  std::shared_ptr<ISurface> target_;
  std::vector<SRecorded> frame_;      // screen quads of the frame being built
  std::vector<SRecorded> presented_;  // those of the last presented frame
  bool targetActivity_ = false;       // render targets were drawn this frame
  bool mustPresent_ = true;           // size, area or context changed since the last present
  int skippedFrames_ = 0;
  bool lastSkipped_ = false;
  std::string lastError_;
};

}  // namespace virelle
