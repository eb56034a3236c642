/*
 * Tests PNG decoding across colour types and bit depths, PNG text chunks and re-encoding, and
 * rejection of short or damaged input. Also tests JPEG colour and grey decoding and loading a grey
 * JPEG as alpha, plus name lookup through CGraphicLoaders. Fixture bytes come from ReadFixture,
 * and expected pixels come from the Pattern functions, compared as 32-bit values with blue in the
 * low byte. Load and LoadByName return false on success. The grey fixtures read back as format 0,
 * colour without alpha as 1, and images with alpha as 2.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "ImagePattern.h"
#include "graphics/CGraphicLoaders.h"
#include "graphics/CJpg.h"
#include "graphics/CPng.h"
#include "graphics/CSurface.h"
#include "graphics/GameFileReader.h"

using namespace virelle;
using namespace virelle::testing;

namespace {

std::uint32_t Pixel(ISurface& s, int x, int y) { return s.GetPixel(CPoint(x, y)); }

// Packs channels as 0xAARRGGBB, so Bgra(1, 2, 3, 4) is 0x04010203.
std::uint32_t Bgra(int r, int g, int b, int a) {
  return static_cast<std::uint32_t>(b) | static_cast<std::uint32_t>(g) << 8 | static_cast<std::uint32_t>(r) << 16 |
         static_cast<std::uint32_t>(a) << 24;
}

}  // namespace

TEST(Png, EveryColourTypeAndDepth) {
  struct Case {
    const char* file;
    int format;
    std::uint32_t (*expected)(int x, int y);  // the fourth byte is ignored for format 1
  };
  // Low-depth grey levels are spread over 0..255 in steps of 255 / (2^bits - 1): 85 for 2 bits and
  // 17 for 4. The 16-bit fixtures must read back as the same 8-bit values. The palette fixtures
  // are checked through the index (x + 3y) and that entry's colour.
  const Case cases[] = {
      {"grey1.png", 0, [](int x, int y) -> std::uint32_t { return ((x + 2 * y) % 2) * 255; }},
      {"grey2.png", 0, [](int x, int y) -> std::uint32_t { return ((x + 2 * y) % 4) * 85; }},
      {"grey4.png", 0, [](int x, int y) -> std::uint32_t { return ((x + 2 * y) % 16) * 17; }},
      {"grey8.png", 0, [](int x, int y) -> std::uint32_t { return PatternGreen(x, y); }},
      {"grey16.png", 0, [](int x, int y) -> std::uint32_t { return PatternGreen(x, y); }},
      {"rgb8.png", 1, [](int x, int y) { return Bgra(PatternRed(x, y), PatternGreen(x, y), PatternBlue(x, y), 0); }},
      {"rgb16.png", 1, [](int x, int y) { return Bgra(PatternRed(x, y), PatternGreen(x, y), PatternBlue(x, y), 0); }},
      {"greyalpha8.png", 2,
       [](int x, int y) { int g = PatternGreen(x, y); return Bgra(g, g, g, PatternAlpha(x, y)); }},
      {"greyalpha16.png", 2,
       [](int x, int y) { int g = PatternGreen(x, y); return Bgra(g, g, g, PatternAlpha(x, y)); }},
      {"rgba8.png", 2,
       [](int x, int y) { return Bgra(PatternRed(x, y), PatternGreen(x, y), PatternBlue(x, y), PatternAlpha(x, y)); }},
      {"rgba16.png", 2,
       [](int x, int y) { return Bgra(PatternRed(x, y), PatternGreen(x, y), PatternBlue(x, y), PatternAlpha(x, y)); }},
      {"rgba8interlaced.png", 2,
       [](int x, int y) { return Bgra(PatternRed(x, y), PatternGreen(x, y), PatternBlue(x, y), PatternAlpha(x, y)); }},
      {"palette1.png", 1, [](int x, int y) { int i = (x + 3 * y) % 2; return Bgra((i * 40) & 255, (i * 90) & 255, 255 - i, 0); }},
      {"palette2.png", 1, [](int x, int y) { int i = (x + 3 * y) % 4; return Bgra((i * 40) & 255, (i * 90) & 255, 255 - i, 0); }},
      {"palette4.png", 1, [](int x, int y) { int i = (x + 3 * y) % 16; return Bgra((i * 40) & 255, (i * 90) & 255, 255 - i, 0); }},
      {"palette8.png", 1, [](int x, int y) { int i = (x + 3 * y) % 256; return Bgra((i * 40) & 255, (i * 90) & 255, 255 - i, 0); }},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> bytes = ReadFixture(c.file);
    ASSERT_FALSE(bytes.empty()) << c.file;
    CPng png;
    CSurface surface;
    ASSERT_FALSE(png.Load(&surface, bytes.data(), bytes.size())) << c.file;
    EXPECT_EQ(surface.GetFormat(), c.format) << c.file;
    ASSERT_EQ(surface.GetWidth(), kPatternWidth) << c.file;
    ASSERT_EQ(surface.GetHeight(), kPatternHeight) << c.file;
    // Format 1 has no alpha, so its top byte is masked off before comparing.
    const std::uint32_t mask = c.format == 1 ? 0x00FFFFFFu : 0xFFFFFFFFu;
    for (int y = 0; y < kPatternHeight; ++y)
      for (int x = 0; x < kPatternWidth; ++x)
        ASSERT_EQ(Pixel(surface, x, y) & mask, c.expected(x, y) & mask) << c.file << " at " << x << "," << y;
  }
}

TEST(Png, TextChunksAndRoundTrip) {
  const std::vector<std::uint8_t> bytes = ReadFixture("rgb8.png");
  CPng png;
  // A null surface loads only the text chunks.
  ASSERT_FALSE(png.Load(nullptr, bytes.data(), bytes.size()));  // text only
  EXPECT_EQ(png.GetTexts().at("Title"), "pattern");
  EXPECT_EQ(png.GetTexts().at("Author"), "virelle");

  for (const char* file : {"grey8.png", "rgb8.png", "rgba8.png"}) {
    const std::vector<std::uint8_t> source = ReadFixture(file);
    CSurface original;
    ASSERT_FALSE(png.Load(&original, source.data(), source.size()));
    std::vector<std::uint8_t> encoded;
    // Each file is re-encoded at level 6 with an extra text entry and decoded again. Pixels and
    // format must match the first decode.
    ASSERT_FALSE(png.SaveWithText(original, encoded, 6, {{"Comment", "saved"}})) << file;
    CSurface decoded;
    ASSERT_FALSE(png.Load(&decoded, encoded.data(), encoded.size())) << file;
    EXPECT_EQ(png.GetTexts().at("Comment"), "saved");
    ASSERT_EQ(decoded.GetFormat(), original.GetFormat());
    const std::uint32_t mask = original.GetFormat() == 1 ? 0x00FFFFFFu : 0xFFFFFFFFu;
    for (int y = 0; y < kPatternHeight; ++y)
      for (int x = 0; x < kPatternWidth; ++x)
        ASSERT_EQ(Pixel(decoded, x, y) & mask, Pixel(original, x, y) & mask) << file;
  }
}

TEST(Png, CorruptAndTruncatedFilesFail) {
  std::vector<std::uint8_t> bytes = ReadFixture("rgba8.png");
  CPng png;
  CSurface surface;
  // Every prefix fails, from empty to one byte short.
  for (std::size_t cut : {std::size_t{0}, std::size_t{15}, std::size_t{40}, bytes.size() - 20, bytes.size() - 1}) {
    EXPECT_TRUE(png.Load(&surface, bytes.data(), cut)) << cut;
  }
  std::vector<std::uint8_t> badCrc = bytes;
  // Flipping bits in the image data must make Load fail.
  badCrc[60] ^= 0x55;  // inside IDAT
  EXPECT_TRUE(png.Load(&surface, badCrc.data(), badCrc.size()));
  const std::vector<std::uint8_t> jpeg = ReadFixture("rgb8.jpg");
  // JPEG bytes are rejected by the PNG decoder.
  EXPECT_TRUE(png.Load(&surface, jpeg.data(), jpeg.size()));
  // A chunk claiming more bytes than the file holds fails before anything is allocated.
  const std::vector<std::uint8_t> huge = ReadFixture("../../fuzz/regressions/png/oversized-text-chunk.png");
  ASSERT_FALSE(huge.empty());
  EXPECT_TRUE(png.Load(&surface, huge.data(), huge.size()));
}

TEST(Jpg, ColourGreyAndAlpha) {
  const std::vector<std::uint8_t> colour = ReadFixture("rgb8.jpg");
  const std::vector<std::uint8_t> grey = ReadFixture("grey8.jpg");
  CJpg jpg;
  // Tolerance is 12 per channel, and the shift selects the channel: 16 for red, 8 for green, 0 for
  // blue.
  auto near = [](std::uint32_t got, int expected, int shift) {
    return std::abs(static_cast<int>((got >> shift) & 255) - expected) <= 12;
  };
  CSurface surface;
  ASSERT_FALSE(jpg.Load(&surface, colour.data(), colour.size()));
  EXPECT_EQ(surface.GetFormat(), 1);
  ASSERT_EQ(surface.GetWidth(), kPatternWidth);
  for (int y = 0; y < kPatternHeight; ++y)
    for (int x = 0; x < kPatternWidth; ++x) {
      const std::uint32_t p = Pixel(surface, x, y);
      EXPECT_TRUE(near(p, PatternRed(x, y), 16) && near(p, PatternGreen(x, y), 8) && near(p, PatternBlue(x, y), 0))
          << x << "," << y << " " << std::hex << p;
    }

  ASSERT_FALSE(jpg.Load(&surface, grey.data(), grey.size()));
  EXPECT_EQ(surface.GetFormat(), 0);
  // A grey pixel is compared through its low byte.
  EXPECT_TRUE(near(Pixel(surface, 3, 2), PatternGreen(3, 2), 0));

  // The grey JPEG supplies alpha, so the top byte of each pixel follows the grey pattern.
  ASSERT_FALSE(jpg.LoadFromMemory(&surface, colour.data(), colour.size(), grey.data(), grey.size()));
  EXPECT_EQ(surface.GetFormat(), 2);
  for (int y = 0; y < kPatternHeight; ++y)
    for (int x = 0; x < kPatternWidth; ++x) EXPECT_TRUE(near(Pixel(surface, x, y), PatternGreen(x, y), 24));

  // A greyscale image cannot take alpha, nor can a colour image serve as alpha.
  EXPECT_TRUE(jpg.LoadFromMemory(&surface, grey.data(), grey.size(), grey.data(), grey.size()));
  EXPECT_TRUE(jpg.LoadFromMemory(&surface, colour.data(), colour.size(), colour.data(), colour.size()));
  // Unlike CPng, CJpg fails when given no surface.
  EXPECT_TRUE(jpg.Load(nullptr, colour.data(), colour.size()));
  for (std::size_t cut : {std::size_t{1}, std::size_t{2}, std::size_t{100}, colour.size() / 2}) {
    EXPECT_TRUE(jpg.Load(&surface, colour.data(), cut)) << cut;
  }
}

TEST(GraphicLoaders, ExtensionThenEveryLoaderThenAddedExtensions) {
  std::map<std::string, std::vector<std::uint8_t>> files = {
      {"bg.PNG", ReadFixture("rgb8.png")},
      {"misnamed.png", ReadFixture("rgb8.jpg")},
      {"both.png", ReadFixture("rgba8.png")},
      {"both.jpg", ReadFixture("grey8.jpg")},
      {"only.JPEG", ReadFixture("grey8.jpg")},
  };
  std::vector<std::string> opened;
  // The reader records every name asked for and returns true when the name is absent. Otherwise it
  // fills the bytes and returns false.
  CGraphicLoaders loaders([&](const std::string& name, std::vector<std::uint8_t>& bytes) {
    opened.push_back(name);
    auto it = files.find(name);
    if (it == files.end()) return true;
    bytes = it->second;
    return false;
  });
  loaders.AddLoader(std::make_unique<CPng>());
  loaders.AddLoader(std::make_unique<CJpg>());
  CSurface s;
  EXPECT_FALSE(loaders.LoadByName(&s, "bg.PNG"));
  EXPECT_EQ(s.GetFormat(), 1);
  // The name ends in .png but holds JPEG data. The load still succeeds, so the other loaders are
  // tried after the one the extension picks.
  EXPECT_FALSE(loaders.LoadByName(&s, "misnamed.png"));
  EXPECT_EQ(s.GetFormat(), 1);
  // With no file "both", the PNG extensions are tried before the JPEG ones, so "both.png" is found
  // first.
  EXPECT_FALSE(loaders.LoadByName(&s, "both"));
  EXPECT_EQ(s.GetFormat(), 2);  // the PNG wins
  opened.clear();
  EXPECT_FALSE(loaders.LoadByName(&s, "only"));
  EXPECT_EQ(s.GetFormat(), 0);
  // The bare name is tried first, then each loader's extensions in the order the loaders were
  // added, stopping at the first name found.
  const std::vector<std::string> order = {"only", "only.png", "only.PNG", "only.jpg", "only.jpeg", "only.JPG",
                                          "only.JPEG"};
  EXPECT_EQ(opened, order);
  // No name or extension matches, so the lookup fails.
  EXPECT_TRUE(loaders.LoadByName(&s, "missing"));
}

TEST(GraphicLoaders, ReadsThroughTheFileLayer) {
  CGraphicLoaders loaders(MakeGameFileReader(std::make_shared<CFileFactory>()));
  loaders.AddLoader(std::make_unique<CPng>());
  loaders.AddLoader(std::make_unique<CJpg>());
  CSurface s;
  // The fixture path has no extension, and the PNG one is found.
  EXPECT_FALSE(loaders.LoadByName(&s, FixturePath("rgba8")));  // extension added
  EXPECT_EQ(s.GetFormat(), 2);
  EXPECT_EQ(s.GetWidth(), kPatternWidth);
  EXPECT_TRUE(loaders.LoadByName(&s, FixturePath("absent")));
  // A reader built without a factory cannot read even an existing file.
  EXPECT_TRUE(CGraphicLoaders(MakeGameFileReader(nullptr)).LoadByName(&s, FixturePath("rgba8.png")));
}
