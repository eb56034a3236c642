#pragma once
#include <set>

#include "input/IKeyStateSource.h"

namespace virelle::test {

// Scripted key-state source: tests press and release keys between frames.
struct FakeKeySource : IKeyStateSource {
  std::set<int> down;
  bool foreground = true;
  bool swapped = false;
  int x = 10, y = 10, width = 640, height = 480;

  bool IsKeyDown(int code) override { return down.count(code) != 0; }
  bool IsForeground() override { return foreground; }
  bool AreButtonsSwapped() override { return swapped; }
  void GetCursor(int& cx, int& cy) override { cx = x; cy = y; }
  void GetClientSize(int& w, int& h) override { w = width; h = height; }
};

}  // namespace virelle::test
