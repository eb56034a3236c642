#pragma once
// Single-precision 2D affine transform: (x, y) -> (a x + b y + tx, c x + d y + ty).
// Every operation composes on the right (M = M * T), so the newest operation is
// applied to a point first.

namespace virelle {

class CMatrix2D {
 public:
  // Values whose magnitude is below this are snapped to exactly 0.
  static constexpr float kEpsilon = 1.1920929e-7f;  // 2^-23

  virtual ~CMatrix2D() = default;

  void Reset() { a = d = 1.0f; b = c = tx = ty = 0.0f; }
  void Copy(const CMatrix2D& m);
  void Translate(float x, float y);
  void Scale(float sx, float sy);
  void Rotate(float radians);
  void Invert();
  void TransformPoint(float x, float y, float& outX, float& outY) const;
  bool Equals(const CMatrix2D& m) const;
  bool LinearEquals(const CMatrix2D& m) const;
  bool HasLinearPart() const { return a != 1.0f || b != 0.0f || c != 0.0f || d != 1.0f; }

  float a = 1.0f, b = 0.0f, tx = 0.0f, c = 0.0f, d = 1.0f, ty = 0.0f;

 private:
  void Snap();
};

}  // namespace virelle
