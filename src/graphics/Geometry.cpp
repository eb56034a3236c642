/*
 * Keeps a CRect's edges and size consistent. Each edge setter either shifts the opposite edge to
 * keep the size or recomputes the size from the fixed opposite edge.
 */
#include "graphics/Geometry.h"

namespace virelle {

CRect::CRect(int a, int b, int c, int d, bool sizeMode) : left_(a), top_(b) {
  if (sizeMode) {
    width_ = c;
    height_ = d;
    // Edges are inclusive, so left 10 with width 5 gives right 14.
    right_ = a + c - 1;
    bottom_ = b + d - 1;
  } else {
    right_ = c;
    bottom_ = d;
    width_ = c - a + 1;
    height_ = d - b + 1;
  }
}

void CRect::SetLeft(int v, bool keepSize) {
  left_ = v;
  if (keepSize) right_ = v + width_ - 1;
  else width_ = right_ - v + 1;
}

void CRect::SetTop(int v, bool keepSize) {
  top_ = v;
  if (keepSize) bottom_ = v + height_ - 1;
  else height_ = bottom_ - v + 1;
}

void CRect::SetRight(int v, bool keepSize) {
  right_ = v;
  if (keepSize) left_ = v + 1 - width_;
  else width_ = v - left_ + 1;
}

void CRect::SetBottom(int v, bool keepSize) {
  bottom_ = v;
  if (keepSize) top_ = v + 1 - height_;
  else height_ = v - top_ + 1;
}

}  // namespace virelle
