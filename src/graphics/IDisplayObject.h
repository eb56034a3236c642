#pragma once
// A node of the picture: position, pivot, scale, rotation, mirror, opacity, source
// clip, blend mode and visibility, with an update and a render pass per frame.
#include <memory>

#include "graphics/CMatrix2D.h"
#include "graphics/Geometry.h"

namespace virelle {

// Blend modes of a display object.
enum ELayerMode : int {
  LAYERMODE_NORMAL = 0,
  LAYERMODE_ADD = 1,
  LAYERMODE_MULTIPLY = 2,
  LAYERMODE_COLORKEY = 3,
  LAYERMODE_SCREEN = 4,
};

// Change flags: what a back end must recompute before drawing.
enum EChangeFlag : int {
  CHANGE_TRANSFORM = 1,   // the world matrix must be recomputed
  CHANGE_SHAPE = 2,       // scale, rotation, mirror or clip changed: rebuild transformed copies
  CHANGE_COLORKEY = 4,    // the colour-key mask must be rebuilt
};

class IDisplayObject : public IRect {
 public:
  virtual std::shared_ptr<IDisplayObject> Clone(bool copyState) const = 0;
  virtual void Update(const CMatrix2D& parent, float parentAlpha) = 0;
  virtual void Render(const CMatrix2D& parent, float parentAlpha) = 0;

  virtual int GetAlpha() const = 0;
  virtual int GetAnchorX() const = 0;
  virtual int GetAnchorY() const = 0;
  virtual int GetXScale() const = 0;
  virtual int GetYScale() const = 0;
  virtual int GetRotate() const = 0;
  virtual bool GetReverseX() const = 0;
  virtual bool GetReverseY() const = 0;
  virtual const IRect& GetClip() const = 0;
  virtual int GetLayerMode() const = 0;
  virtual bool GetVisible() const = 0;
  // The change flags when the object would be drawn, else 0.
  virtual int GetChangeFlags() const = 0;

  virtual void SetLeft(int v) = 0;
  virtual void SetTop(int v) = 0;
  virtual void SetAlpha(int v) = 0;
  virtual void SetAnchorX(int v) = 0;
  virtual void SetAnchorY(int v) = 0;
  virtual void SetXScale(int v) = 0;
  virtual void SetYScale(int v) = 0;
  virtual void SetRotate(int v) = 0;
  virtual void SetReverseX(bool v) = 0;
  virtual void SetReverseY(bool v) = 0;
  virtual void SetClip(const IRect& r) = 0;
  virtual void SetLayerMode(int v) = 0;
  virtual void SetVisible(bool v) = 0;
};

}  // namespace virelle
