/*
 * Implements the affine operations. Translate, Scale, Rotate and a successful Invert each end by
 * snapping coefficients below 2^-23 in magnitude to exactly zero. After a 90-degree rotation, the
 * float cosine of about -4.4e-8 becomes 0, which keeps HasLinearPart and the exact comparisons
 * stable.
 */
#include "graphics/CMatrix2D.h"

#include <cmath>
#include <initializer_list>

namespace virelle {

namespace {
bool Near(float x, float y) { return std::fabs(x - y) < CMatrix2D::kEpsilon; }
void SnapValue(float& v) {
  if (std::fabs(v) < CMatrix2D::kEpsilon) v = 0.0f;
}
}  // namespace

void CMatrix2D::Copy(const CMatrix2D& m) {
  a = m.a; b = m.b; tx = m.tx;
  c = m.c; d = m.d; ty = m.ty;
}

void CMatrix2D::Snap() {
  for (float* v : {&a, &b, &tx, &c, &d, &ty}) SnapValue(*v);
}

void CMatrix2D::Translate(float x, float y) {
  // The translation composes on the right, so the offset passes through the current linear part.
  // For example, with a scale of 2, Translate(3, 0) adds 6 to tx.
  tx += a * x + b * y;
  ty += c * x + d * y;
  Snap();
}

void CMatrix2D::Scale(float sx, float sy) {
  a *= sx;
  c *= sx;
  b *= sy;
  d *= sy;
  Snap();
}

void CMatrix2D::Rotate(float radians) {
  const float cs = std::cos(radians);
  const float sn = std::sin(radians);
  const float na = a * cs + b * sn;
  const float nb = b * cs - a * sn;
  const float nc = c * cs + d * sn;
  const float nd = d * cs - c * sn;
  a = na; b = nb; c = nc; d = nd;
  Snap();
}

void CMatrix2D::Invert() {
  const float det = a * d - b * c;
  // A singular matrix is left unchanged.
  if (det == 0.0f) return;
  const float na = d / det;
  const float nb = -b / det;
  const float nc = -c / det;
  const float nd = a / det;
  // The new translation is the inverted linear part applied to (-tx, -ty).
  const float ntx = (b * ty - d * tx) / det;
  const float nty = (c * tx - a * ty) / det;
  a = na; b = nb; c = nc; d = nd; tx = ntx; ty = nty;
  Snap();
}

void CMatrix2D::TransformPoint(float x, float y, float& outX, float& outY) const {
  outX = a * x + b * y + tx;
  outY = c * x + d * y + ty;
}

bool CMatrix2D::LinearEquals(const CMatrix2D& m) const {
  return Near(a, m.a) && Near(b, m.b) && Near(c, m.c) && Near(d, m.d);
}

bool CMatrix2D::Equals(const CMatrix2D& m) const {
  return LinearEquals(m) && Near(tx, m.tx) && Near(ty, m.ty);
}

}  // namespace virelle
