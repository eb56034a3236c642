/*
 * Computes the expected colour of each pixel of the fixture images from its coordinates, with
 * every channel wrapped to 8 bits. The helpers also locate and read fixture files under the source
 * folder. Example: pixel (3, 2) gives red 50, green 41, blue 42 and alpha 117.
 */
#pragma once
// The pixel pattern of tests/fixtures/images/make_images.py, and file helpers.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace virelle::testing {

constexpr int kPatternWidth = 7, kPatternHeight = 5;
inline int PatternRed(int x, int y) { return (x * 16 + y) & 255; }
inline int PatternGreen(int x, int y) { return (y * 16 + x * 3) & 255; }
inline int PatternBlue(int x, int y) { return (x * y * 7) & 255; }
inline int PatternAlpha(int x, int y) { return (x * 32 + y * 8 + 5) & 255; }

inline std::string FixturePath(const std::string& name) {
  return std::string(VIRELLE_SOURCE_DIR) + "/tests/fixtures/images/" + name;
}

inline std::vector<std::uint8_t> ReadFixture(const std::string& name) {
  std::ifstream in(FixturePath(name), std::ios::binary);
  // An unreadable or missing fixture gives an empty vector, since the stream then yields no bytes.
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace virelle::testing
