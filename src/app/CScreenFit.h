#pragma once
// The fit of the logical screen into the back buffer: a scale and offsets, bars
// over the margins (letterbox), or the overhanging sides cut off (side cut).

namespace virelle {

struct SBarRect {
  int x = 0, y = 0, width = 0, height = 0;
};

struct CScreenFit {
  float scale = 1.0f;     // logical to back-buffer pixels
  float offsetX = 0.0f;   // back-buffer pixels
  float offsetY = 0.0f;
  float inputScale = 1.0f;  // back-buffer to logical pixels
  bool barsVisible = false;
  SBarRect bars[2];

  // Computes the fit of a `sw` x `sh` logical screen into a `bw` x `bh` back buffer.
  static CScreenFit Compute(int bw, int bh, int sw, int sh, bool sideCut);

  // Logical point of a back-buffer point: floor((p - offset) x inputScale + 0.5).
  int MapX(int x) const;
  int MapY(int y) const;
};

// The client size a fixed-aspect window keeps after the user resized it from
// `oldW` x `oldH` to `newW` x `newH`: when only the height changed the width
// follows it, otherwise the height follows the width (both truncated).
void KeepAspect(int oldW, int oldH, float ratio, int& newW, int& newH);

}  // namespace virelle
