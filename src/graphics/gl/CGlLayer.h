#pragma once
// The OpenGL back end's layer: draws its image as one textured quad through the world
// matrix, with the blend of its layer mode, an optional mask as a second texture, and
// for the colour-key mode a keyed copy whose alpha marks the key colour.
#include "graphics/CLayer.h"
#include "graphics/gl/CGlRenderer.h"
#include "graphics/gl/CGlSurface.h"

namespace virelle {

class CGlLayer : public CLayer {
 public:
  explicit CGlLayer(std::shared_ptr<CGlRenderer> renderer) : renderer_(std::move(renderer)) {}

  std::shared_ptr<IDisplayObject> Clone(bool copyState) const override;

  // The quad OnRender draws, or false when nothing is drawn.
  bool BuildQuad(const CMatrix2D& world, float alpha, int flags, SGlQuad& out);

 protected:
  void OnRender(const CMatrix2D& world, float alpha, int flags) override;

 private:
  // A GL surface showing `surface`: itself, or, for a surface that did not come from
  // the GL surface factory, a copy taken on every draw (its changes cannot be seen).
  std::shared_ptr<CGlSurface> AsGlSurface(const std::shared_ptr<ISurface>& surface,
                                          std::shared_ptr<CGlSurface>& copy);
  // The image with alpha 0 where its colour is the key colour and 255 elsewhere.
  void RebuildKeyed(CGlSurface& image);

  std::shared_ptr<CGlRenderer> renderer_;
  std::shared_ptr<CGlSurface> imageCopy_, maskCopy_;
  std::shared_ptr<CGlSurface> keyed_;
  const CGlSurface* keyedFrom_ = nullptr;
  std::uint64_t keyedVersion_ = 0;
};

class CGlLayerFactory : public ILayerFactory {
 public:
  explicit CGlLayerFactory(std::shared_ptr<CGlRenderer> renderer) : renderer_(std::move(renderer)) {}
  std::shared_ptr<ILayer> Create() override { return std::make_shared<CGlLayer>(renderer_); }

 private:
  std::shared_ptr<CGlRenderer> renderer_;
};

}  // namespace virelle
