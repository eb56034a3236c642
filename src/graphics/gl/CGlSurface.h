#pragma once
// A surface of the OpenGL back end: the pixels stay in memory (so loaders, hit tests
// and pixel work address them as usual) and are uploaded to a texture when drawn
// after a change. A render target (options bit 0) lives only on the GL side, as a
// texture with its framebuffer; its pixels are not addressable.
#include <memory>

#include "graphics/CSurface.h"

namespace virelle {

class CGlRenderer;

class CGlSurface : public CSurface {
 public:
  explicit CGlSurface(std::shared_ptr<CGlRenderer> renderer);
  ~CGlSurface() override;
  CGlSurface(const CGlSurface&) = delete;
  CGlSurface& operator=(const CGlSurface&) = delete;

  // Fails for an unknown format, a size no surface holds, or a render target the
  // context cannot create.
  bool Create(int width, int height, int format, int options) override;
  // Anyone who locks or takes a row may write: the texture is uploaded again.
  void Lock() override { MarkChanged(); }
  std::uint8_t* GetLine(int y) override;
  std::uint32_t GetPixel(const IPoint& point) override;
  // A render target is cleared to the value on the GL side.
  void Fill(std::uint32_t value) override;
  void Clear() override { Fill(0); }

  // Texture size: the surface size, or powers of two (from 2) when the context needs them.
  int GetTextureWidth() const { return textureWidth_; }
  int GetTextureHeight() const { return textureHeight_; }
  bool IsRenderTarget() const { return (GetOptions() & SURFACE_RENDER_TARGET) != 0; }
  // Increases whenever the picture may have changed (pixels written, drawn into, recreated).
  std::uint64_t GetVersion() const { return version_; }

  // GL side, for the renderer: the texture, uploaded or recreated as needed (0 on
  // failure), and a render target's framebuffer (0 when there is none).
  unsigned int Texture();
  unsigned int Framebuffer();
  void MarkDrawn() { ++version_; }

 private:
  void MarkChanged() {
    dirty_ = true;
    ++version_;
  }
  // Drops the GL objects; deletes them only while their context is alive.
  void ReleaseGl();
  bool CreateTargetObjects();
  void Upload();

  std::shared_ptr<CGlRenderer> renderer_;
  unsigned int texture_ = 0;
  unsigned int framebuffer_ = 0;
  std::uint64_t generation_ = 0;  // the context generation the GL objects belong to
  int textureWidth_ = 0;
  int textureHeight_ = 0;
  bool dirty_ = true;
  std::uint64_t version_ = 1;
};

class CGlSurfaceFactory : public ISurfaceFactory {
 public:
  explicit CGlSurfaceFactory(std::shared_ptr<CGlRenderer> renderer) : renderer_(std::move(renderer)) {}
  std::shared_ptr<ISurface> Create() override { return std::make_shared<CGlSurface>(renderer_); }

 private:
  std::shared_ptr<CGlRenderer> renderer_;
};

}  // namespace virelle
