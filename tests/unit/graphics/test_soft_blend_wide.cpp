// The vector blend loops must give the scalar loop's bytes for every input.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "graphics/IDisplayObject.h"
#include "graphics/soft/SoftBlend.h"

using namespace virelle;
using namespace virelle::soft;

namespace {

// Keeps only the levels for which UsableSimdLevel returns the level itself, so loops the machine
// cannot run are never called. Where none qualify, ExpectSameAsScalar compares nothing and the
// tests pass without checking any vector loop.
std::vector<SimdLevel> WideLevels() {
  std::vector<SimdLevel> levels;
  for (SimdLevel l : {SimdLevel::kSse2, SimdLevel::kAvx2, SimdLevel::kAvx512})
    if (UsableSimdLevel(l) == l) levels.push_back(l);
  return levels;
}

// One row loop under test. source chooses which entry point Run calls, mode reaches only the 32-
// and 24-bit loops, and skipTransparent reaches only the 24-bit and colour-key loops.
struct Blend {
  const char* name;
  int source;  // 32: BlendRow32, 24: BlendRow24, 0: colour key
  int mode;
  bool skipTransparent;
};

// Key colour for every colour-key run. The random sources plant it in some pixels so both the
// matching and the non-matching branch are taken.
constexpr std::uint32_t kKey = 0x405060;

void Run(const Blend& b, std::uint8_t* d, const std::uint8_t* s, int n, int o, SimdLevel level) {
  if (b.source == 32) BlendRow32(d, s, n, b.mode, o, level);
  else if (b.source == 24) BlendRow24(d, s, n, b.mode, o, b.skipTransparent, level);
  else BlendRowColorKey(d, s, n, o, kKey, b.skipTransparent, level);
}

// Blends `dst` with `src` at every wide level and checks each against the scalar loop.
void ExpectSameAsScalar(const Blend& b, const std::vector<std::uint8_t>& dst, const std::vector<std::uint8_t>& src,
                        int o, const std::string& what) {
  // Each pixel is four bytes, so n is the pixel count; src must hold at least as many bytes as
  // dst.
  const int n = static_cast<int>(dst.size() / 4);
  std::vector<std::uint8_t> expected = dst;
  Run(b, expected.data(), src.data(), n, o, SimdLevel::kScalar);
  for (SimdLevel level : WideLevels()) {
    // Each level starts from a fresh copy of the original destination, so one level's output never
    // becomes the next level's input.
    std::vector<std::uint8_t> got = dst;
    Run(b, got.data(), src.data(), n, o, level);
    for (int i = 0; i < n * 4; ++i)
      ASSERT_EQ(got[i], expected[i]) << b.name << " " << what << " o " << o << " level " << static_cast<int>(level)
                                     << " pixel " << i / 4 << " byte " << i % 4 << " d " << int(dst[i]) << " s "
                                     << int(src[i]) << " a " << int(src[i / 4 * 4 + 3]);
  }
}

}  // namespace

// Every destination, source and alpha byte, for the layer-alpha blend at full and
// partial opacity, and every opacity at the alpha extremes.
TEST(SoftBlendWide, NormalAlphaBlendIsExactForEveryOperand) {
  std::vector<std::uint8_t> dst, src;
  // Three calls fill one pixel. Channel 0 appends a pixel with destination alpha 0x5A and source
  // alpha a, and channels 1 and 2 write into it; k = 258 puts d = 2, s = 1 into byte 0 of a new
  // pixel.
  auto add = [&](int dv, int sv, int a, int channel) {
    if (channel == 0) {
      dst.insert(dst.end(), {0, 0, 0, 0x5A});
      src.insert(src.end(), {0, 0, 0, static_cast<std::uint8_t>(a)});
    }
    dst[dst.size() - 4 + channel] = static_cast<std::uint8_t>(dv);
    src[src.size() - 4 + channel] = static_cast<std::uint8_t>(sv);
  };
  auto allPairs = [&](int a) {
    // The 65536 calls give each (d, s) pair once, spread over 21846 pixels. The last pixel gets
    // only byte 0, and the next allPairs call opens a new pixel at k = 0.
    for (int k = 0; k < 65536; ++k) add(k & 255, k >> 8, a, k % 3);
  };
  const Blend normal{"normal 32", 32, LAYERMODE_NORMAL, false};
  for (int o : {255, 128}) {
    dst.clear(), src.clear();
    for (int a = 0; a < 256; ++a) allPairs(a);
    ExpectSameAsScalar(normal, dst, src, o, "every d, s, a");
  }
  dst.clear(), src.clear();
  for (int a : {1, 255}) allPairs(a);
  for (int o = 0; o < 256; ++o) ExpectSameAsScalar(normal, dst, src, o, "every d, s at alpha 1, 255");
}

// Every loop, with random pixels (alpha 0 and 255, key colours and partial alpha
// mixed in) and every row length up to a few vectors, so each tail is covered.
TEST(SoftBlendWide, EveryModeAndRowLengthMatchesScalar) {
  const Blend blends[] = {
      {"normal 32", 32, LAYERMODE_NORMAL, false},   {"add 32", 32, LAYERMODE_ADD, false},
      {"multiply 32", 32, LAYERMODE_MULTIPLY, false}, {"screen 32", 32, LAYERMODE_SCREEN, false},
      {"normal 24", 24, LAYERMODE_NORMAL, false},   {"add 24", 24, LAYERMODE_ADD, false},
      {"multiply 24", 24, LAYERMODE_MULTIPLY, false}, {"screen 24", 24, LAYERMODE_SCREEN, false},
      {"normal 24 skip", 24, LAYERMODE_NORMAL, true}, {"add 24 skip", 24, LAYERMODE_ADD, true},
      {"multiply 24 skip", 24, LAYERMODE_MULTIPLY, true}, {"screen 24 skip", 24, LAYERMODE_SCREEN, true},
      {"key", 0, LAYERMODE_COLORKEY, false},        {"key skip", 0, LAYERMODE_COLORKEY, true},
  };
  // A fixed seed gives the same pixels on every run, so a failure repeats.
  std::mt19937 random(7);
  auto pixels = [&](int n, bool special) {
    std::vector<std::uint8_t> v(static_cast<std::size_t>(n) * 4);
    for (int i = 0; i < n; ++i) {
      std::uint32_t p = random();
      if (special) {
        // Kinds 0 to 2 force alpha 0, alpha 255, or the key colour under a random alpha; kinds 3
        // to 5 keep the random word.
        const int kind = random() % 6;
        if (kind == 0) p &= 0x00FFFFFFu;
        if (kind == 1) p |= 0xFF000000u;
        if (kind == 2) p = (p & 0xFF000000u) | kKey;
      }
      // Bytes are stored low first, so the top byte of p lands at offset 3, where the alpha byte
      // sits.
      for (int k = 0; k < 4; ++k) v[i * 4 + k] = static_cast<std::uint8_t>(p >> (8 * k));
    }
    return v;
  };
  for (const Blend& b : blends)
    for (int o : {255, 254, 128, 37, 1, 0}) {
      ExpectSameAsScalar(b, pixels(4096, false), pixels(4096, true), o, "long row");
      // Lengths 0 to 19, zero included, cover every short row and every remainder.
      for (int n = 0; n <= 19; ++n) ExpectSameAsScalar(b, pixels(n, false), pixels(n, true), o, "row " + std::to_string(n));
    }
}
