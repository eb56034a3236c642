#pragma once
// Integer geometry value types shared by display objects and surfaces.
#include <cstdint>

namespace virelle {

class ISize {
 public:
  virtual ~ISize() = default;
  virtual int GetWidth() const = 0;
  virtual int GetHeight() const = 0;
};

class IPoint {
 public:
  virtual ~IPoint() = default;
  virtual int GetLeft() const = 0;
  virtual int GetTop() const = 0;
};

class IRect : public IPoint, public ISize {
 public:
  virtual int GetRight() const = 0;
  virtual int GetBottom() const = 0;
};

class CPoint : public IPoint {
 public:
  CPoint() = default;
  CPoint(int x, int y) : x_(x), y_(y) {}
  int GetLeft() const override { return x_; }
  int GetTop() const override { return y_; }
  virtual void SetLeft(int v) { x_ = v; }
  virtual void SetTop(int v) { y_ = v; }
  bool operator==(const CPoint& o) const { return x_ == o.x_ && y_ == o.y_; }

 private:
  std::int32_t x_ = 0;
  std::int32_t y_ = 0;
};

// A rectangle with inclusive right and bottom edges (right = left + width - 1).
class CRect : public IRect {
 public:
  CRect() = default;
  // sizeMode true: (left, top, width, height); false: (left, top, right, bottom).
  CRect(int a, int b, int c, int d, bool sizeMode);
  CRect(const IRect& r) { Assign(r); }
  // A copy keeps every field, so the empty rectangle (all zero) stays empty.
  CRect(const CRect& r) = default;
  CRect& operator=(const IRect& r) { Assign(r); return *this; }
  CRect& operator=(const CRect& r) = default;

  int GetLeft() const override { return left_; }
  int GetTop() const override { return top_; }
  int GetRight() const override { return right_; }
  int GetBottom() const override { return bottom_; }
  int GetWidth() const override { return width_; }
  int GetHeight() const override { return height_; }
  virtual int GetArea() const { return width_ * height_; }

  virtual void SetLeft(int v, bool keepSize);
  virtual void SetLeft(int v) { SetLeft(v, false); }
  virtual void SetTop(int v, bool keepSize);
  virtual void SetTop(int v) { SetTop(v, false); }
  virtual void SetRight(int v, bool keepSize);
  virtual void SetRight(int v) { SetRight(v, false); }
  virtual void SetBottom(int v, bool keepSize);
  virtual void SetBottom(int v) { SetBottom(v, false); }
  virtual void SetWidth(int v) { width_ = v; right_ = left_ + v - 1; }
  virtual void SetHeight(int v) { height_ = v; bottom_ = top_ + v - 1; }

  bool operator==(const IRect& o) const {
    return left_ == o.GetLeft() && top_ == o.GetTop() && right_ == o.GetRight() && bottom_ == o.GetBottom();
  }

 private:
  // Copies through the setters in the order left, top, right, bottom.
  void Assign(const IRect& r) {
    SetLeft(r.GetLeft());
    SetTop(r.GetTop());
    SetRight(r.GetRight());
    SetBottom(r.GetBottom());
  }

  std::int32_t left_ = 0, top_ = 0, width_ = 0, height_ = 0, right_ = 0, bottom_ = 0;
};

}  // namespace virelle
