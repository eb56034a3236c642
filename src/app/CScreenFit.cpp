/*
 * Fits a logical screen into a back buffer with one uniform scale, centring the other axis with an
 * offset. Letterbox covers the margins with two bars, while side cut lets the overhang be cropped.
 * MapX and MapY undo the fit for input, and KeepAspect corrects a resize to a fixed ratio.
 */
#include "app/CScreenFit.h"

#include <cmath>

namespace virelle {

CScreenFit CScreenFit::Compute(int bw, int bh, int sw, int sh, bool sideCut) {
  CScreenFit fit;
  if (sw <= 0 || sh <= 0 || bw <= 0 || bh <= 0) return fit;
  const float fx = float(bw) / float(sw);
  const float fy = float(bh) / float(sh);
  if (fx == 1.0f && fy == 1.0f) return fit;

  // Letterbox scales by the smaller factor so the whole screen fits, and side cut by the larger so
  // the buffer is filled. For example, 800x600 into 1280x720 gives fx 1.6 and fy 1.2, so letterbox
  // scales by 1.2 with offsetX 160 and 160-pixel bars left and right.
  const bool byWidth = sideCut ? fx > fy : fx < fy;
  if (fx == fy) {
    fit.scale = fy;
  } else if (byWidth) {
    fit.scale = fx;
    fit.offsetY = (float(bh) - fx * float(sh)) / 2.0f;
    const int bar = int(std::lround(fit.offsetY));
    fit.bars[0] = {0, 0, bw, bar};
    fit.bars[1] = {0, bh - bar, bw, bar};
  } else {
    fit.scale = fy;
    fit.offsetX = (float(bw) - fy * float(sw)) / 2.0f;
    const int bar = int(std::lround(fit.offsetX));
    fit.bars[0] = {0, 0, bar, bh};
    fit.bars[1] = {bw - bar, 0, bar, bh};
  }
  fit.inputScale = 1.0f / fit.scale;
  fit.barsVisible = !sideCut && fx != fy;
  return fit;
}

int CScreenFit::MapX(int x) const { return int(std::floor((float(x) - offsetX) * inputScale + 0.5f)); }
int CScreenFit::MapY(int y) const { return int(std::floor((float(y) - offsetY) * inputScale + 0.5f)); }

void KeepAspect(int oldW, int oldH, float ratio, int& newW, int& newH) {
  if (ratio <= 0.0f) return;
  (void)oldH;
  if (newW == oldW && newH != oldH) newW = int(float(newH) * ratio);
  else newH = int(float(newW) / ratio);
}

}  // namespace virelle
