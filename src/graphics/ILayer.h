#pragma once
// An image layer: a display object that shows a surface, optionally through an
// 8-bit mask, and carries the pointer event handlers of the layer.
#include <functional>
#include <memory>

#include "graphics/IDisplayObject.h"
#include "graphics/ISurface.h"

namespace virelle {

// A stored layer event handler (click, roll-over, roll-out, drag-in, drag, drag-out).
using LayerHandler = std::function<void()>;

class ILayer : public virtual IDisplayObject {
 public:
  virtual std::shared_ptr<ISurface> GetSurface() const = 0;
  virtual std::shared_ptr<ISurface> GetMask() const = 0;
  virtual int GetClickableThreshold() const = 0;
  virtual bool GetDraggable() const = 0;
  virtual const LayerHandler& GetOnClick() const = 0;
  virtual const LayerHandler& GetOnRollover() const = 0;
  virtual const LayerHandler& GetOnRollout() const = 0;
  virtual const LayerHandler& GetOnDragIn() const = 0;
  virtual const LayerHandler& GetOnDrag() const = 0;
  virtual const LayerHandler& GetOnDragOut() const = 0;
  virtual void SetSurface(std::shared_ptr<ISurface> surface) = 0;
  virtual void SetMask(std::shared_ptr<ISurface> mask) = 0;
  virtual void SetClickableThreshold(int threshold) = 0;
  virtual void SetDraggable(bool draggable) = 0;
  virtual void SetOnClick(LayerHandler h) = 0;
  virtual void ClearOnClick() = 0;
  virtual void SetOnRollover(LayerHandler h) = 0;
  virtual void ClearOnRollover() = 0;
  virtual void SetOnRollout(LayerHandler h) = 0;
  virtual void ClearOnRollout() = 0;
  virtual void SetOnDragIn(LayerHandler h) = 0;
  virtual void ClearOnDragIn() = 0;
  virtual void SetOnDrag(LayerHandler h) = 0;
  virtual void ClearOnDrag() = 0;
  virtual void SetOnDragOut(LayerHandler h) = 0;
  virtual void ClearOnDragOut() = 0;
};

class ILayerFactory {
 public:
  virtual ~ILayerFactory() = default;
  virtual std::shared_ptr<ILayer> Create() = 0;
};

}  // namespace virelle
