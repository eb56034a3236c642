#pragma once
// Channel names private to one test, so that tests running side by side (and a
// debugger an author left running) never meet.
#include <random>
#include <string>

namespace virelle::test {

inline std::string UniqueChannelName() {
  static const unsigned run = std::random_device{}();
  static int counter = 0;
  return "VirelleTest_" + std::to_string(run) + "_" + std::to_string(++counter);
}

}  // namespace virelle::test
