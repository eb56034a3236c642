#pragma once
// Builds the transformed copy of a layer image by inverse mapping.
#include "graphics/CMatrix2D.h"
#include "graphics/CSurface.h"
#include "graphics/soft/SoftSimd.h"

namespace virelle::soft {

struct TransformSource {
  ISurface* image = nullptr;  // format 1 or 2
  ISurface* mask = nullptr;   // optional, format 0, same size as the image
  CRect area;                 // the sampled part of the image (the clip within the image)
};

// Screen bounds (inclusive) of a w x h image under `world`: the pixels whose centres
// fall inside the mapped outline of the image.
CRect TransformedBounds(const CMatrix2D& world, int w, int h);

// Fills `out` (format 2, or format 1 when the copy cannot contain outside pixels,
// see below) with the image seen through `world`, for every pixel of `bounds`. Each
// destination pixel samples the inverse image of its centre in 16.16 fixed point;
// `bilinear` blends the four neighbours. Positions outside the area become
// transparent (all bytes 0). `out` takes format 1 only when `keepOpaque` is set.
// Returns true when the copy cannot be allocated. `level` caps the vector
// instructions used (the copy is the same at every level).
bool BuildTransformedCopy(const TransformSource& source, const CMatrix2D& inverse, const CRect& bounds, bool bilinear,
                          bool keepOpaque, CSurface& out, SimdLevel level = CpuSimdLevel());

}  // namespace virelle::soft
