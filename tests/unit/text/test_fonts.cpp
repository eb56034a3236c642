/*
 * Tests the text pipeline from character codes to pixels. The areas covered are decoding codes per
 * encoding, the entry layout of .rft pre-rendered font files, reading entries through
 * CRenderedFontFile, shelf allocation in glyph atlases, the glyph drawing passes, and
 * CFontRenderer's choice between game font files, .rft files and installed fonts, with its glyph
 * cache. Game files come from CMemoryFiles, and installed fonts come only from the fontconfig
 * setup pinned in FontFixture.h. The .rft files are written on the fly from the installed gothic
 * face, so rendered and live glyphs can be compared pixel by pixel.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "encoding/LocalText.h"
#include "graphics/CPng.h"
#include "graphics/CSurface.h"
#include "text/CFontRenderer.h"
#include "text/CRenderedFont.h"
#include "text/CSystemFont.h"
#include "text/CharCode.h"
#include "text/RftFormat.h"
#include "text/RftWriter.h"
#include "text/fontconfig/FontLookup.h"
#include "FontFixture.h"

namespace virelle {
namespace {

using testing::CMemoryFiles;

// Converts a UTF-8 literal into Shift_JIS bytes.
std::string Sjis(const char* utf8) { return LocalText(utf8, CHARSET_SJIS); }

TEST(CharCodes, DecodeCharPerEncoding) {
  struct Case {
    std::string bytes;
    int kind;
    std::uint32_t code;
  } cases[] = {
      {Sjis("あ"), CHARSET_SJIS, 0x82A0},
      {"A", CHARSET_SJIS, 65},
      {"\xB1", CHARSET_SJIS, 0xB1},                // half-width katakana is one byte
      {LocalText("あ", CHARSET_EUCJP), CHARSET_EUCJP, 0xA4A2},
      {"あ", CHARSET_UTF8, 0x3042},
      {"\xF0\x9F\x98\x80", CHARSET_UTF8, 0xD83D},  // U+1F600 keeps its first UTF-16 unit
      {"A", 7, 0},
  };
  // An encoding kind the decoder does not know yields 0.
  for (const Case& c : cases) EXPECT_EQ(DecodeCharCode(c.bytes, c.kind), c.code) << c.bytes;
  EXPECT_EQ(CodeToUnicode(0x82A0, CHARSET_SJIS), 0x3042u);
  EXPECT_EQ(CodeToUnicode(0xB1, CHARSET_SJIS), 0xFF71u);
  EXPECT_EQ(CodeToUnicode(0xA4A2, CHARSET_EUCJP), 0x3042u);
}

TEST(RftFormat, EntryPositionsFollowTheRanges) {
  // An entry table follows a 4-byte header with 8 bytes per entry, in range order. Code 33 is the
  // first entry, at 4. Code 161 follows the 94 entries of the first range, at 4 + 8 × 94. Codes
  // outside every range give −1.
  EXPECT_EQ(RftEntryPosition(RFT1, false, 33), 4);
  EXPECT_EQ(RftEntryPosition(RFT1, false, 161), 4 + 8 * 94);
  EXPECT_EQ(RftEntryPosition(RFT1, false, 0x8140), 4 + 8 * (94 + 63));
  EXPECT_EQ(RftEntryPosition(RFT0, false, 0x8140), -1);  // rft0 lacks the full-width space
  EXPECT_EQ(RftEntryPosition(RFT0, false, 0x8141), 4 + 8 * (94 + 63));
  EXPECT_EQ(RftEntryPosition(RFT3, false, 0), 4);
  EXPECT_EQ(RftEntryPosition(RFT3, true, 128), 4 + 8 * 95);
  EXPECT_EQ(RftEntryPosition(RFT3, true, 0xD800), -1);
  EXPECT_EQ(RftEntryPosition(RFT1, false, 32), -1);
  EXPECT_EQ(RftEntryCount(RFT3, true), 1u + 94 + 55168 + 8192);
}

// A face of the installed gothic font, opened once.
CFreeTypeFace& Gothic() {
  // The face is static, so the font file is read once and shared by every test that writes an
  // .rft.
  static CFreeTypeFace face;
  if (!face.IsOpen()) face.Open(std::make_shared<CFileBytes>(testing::ReadFileBytes(testing::kGothicFile)), 0);
  return face;
}

// Writes an .rft of the given version and size holding only the codes in `only`; a failure fails
// the calling test with the writer's message.
std::vector<std::uint8_t> MakeRft(int version, bool utf8, int size, const std::set<std::uint32_t>& only) {
  RftWriteOptions options;
  options.version = version;
  options.utf8 = utf8;
  options.size = size;
  options.only = only;
  std::vector<std::uint8_t> out;
  std::string error;
  EXPECT_FALSE(WriteRft(Gothic(), options, out, error)) << error;
  return out;
}

struct RenderedFontTest : ::testing::Test {
  std::shared_ptr<CMemoryFiles> files = std::make_shared<CMemoryFiles>();
  // The charset map is cleared so one test's files do not affect the next.
  void SetUp() override { CRenderedFontFile::ClearCharsetMap(); }
};

TEST_F(RenderedFontTest, EntryViewIsConfinedToTheEntry) {
  files->Put("f_16.rft", MakeRft(RFT1, false, 16, {'A'}));
  CRenderedFontFile view(files);
  // OpenEntry limits reads and seeks to that code's data. Seeking past the entry size fails, and
  // seeking 2 before the end leaves exactly 2 bytes to read.
  ASSERT_FALSE(view.OpenEntry("f_16.rft", 'A'));
  const std::int32_t size = view.GetSize();
  ASSERT_GT(size, 8);
  std::uint8_t sig[8];
  ASSERT_EQ(view.Read(sig, 8), 8u);
  EXPECT_EQ(sig[1], 'P');  // a PNG starts the entry
  EXPECT_EQ(view.Seek(size + 1, 0), -1);
  EXPECT_EQ(view.Seek(-2, 2), 0);
  std::uint8_t tail[16];
  EXPECT_EQ(view.Read(tail, 16), 2u);
  // Opening fails with true for a code without data, a code outside the ranges, or an unknown
  // version.
  EXPECT_TRUE(view.OpenEntry("f_16.rft", 'B'));    // no data for B
  EXPECT_TRUE(view.OpenEntry("f_16.rft", 0x20));   // outside the ranges
  files->Put("bad_16.rft", {'r', 'f', 't', '9', 0, 0, 0, 0});
  EXPECT_TRUE(view.OpenEntry("bad_16.rft", 'A'));  // unknown version
}

TEST_F(RenderedFontTest, Rft0SpacesGetAdvancesWithoutImages) {
  files->Put("f_20.rft", MakeRft(RFT0, false, 20, {'A'}));
  CRenderedFont font(files, std::make_shared<CPng>());
  ASSERT_FALSE(font.SelectFont("f", 128, 20, false, false, false));
  CGlyph g;
  ASSERT_FALSE(font.GetGlyph(32, g));
  // In an RFT0 file the half-width space gets half the size, 10, and no image. The full-width
  // space has no entry but still gets the full advance of 20.
  EXPECT_EQ(g.advance, 10);
  EXPECT_EQ(g.bitmap, nullptr);
  ASSERT_FALSE(font.GetGlyph(0x8140, g));
  EXPECT_EQ(g.advance, 20);
  ASSERT_FALSE(font.GetGlyph('A', g));
  EXPECT_EQ(g.height, 20);
  EXPECT_EQ(g.bytesPerPixel, 1);
  EXPECT_NE(g.bitmap, nullptr);
  EXPECT_TRUE(font.GetGlyph('B', g));
  // The file name is built from the face and the size, so size 21 looks for f_21.rft, which is
  // absent.
  EXPECT_TRUE(font.SelectFont("f", 128, 21, false, false, false));  // no f_21.rft
}

TEST_F(RenderedFontTest, Rft3HeaderGivesMetricsAndUtf8Ranges) {
  files->Put("u_24.rft", MakeRft(RFT3, true, 24, {0x3042}));
  CRenderedFont font(files, std::make_shared<CPng>());
  ASSERT_FALSE(font.SelectFont("u", 128, 24, false, false, false));
  EXPECT_TRUE(font.IsUtf8());
  // The header supplies underline metrics; the position lies below half of the 24-pixel size.
  EXPECT_GT(font.GetUnderlineSize(), 0);
  EXPECT_GT(font.GetUnderlinePosition(), 12);
  CGlyph g;
  ASSERT_FALSE(font.GetGlyph(0x3042, g));
  EXPECT_EQ(g.height, 24);
}

TEST(Atlas, ShelvesWrapAndAFullAtlasStartsAFreshSurface) {
  CFontRenderer::CAtlas atlas(std::make_shared<CSurfaceFactory>(), true);
  std::shared_ptr<ISurface> first;
  for (int i = 0; i < 5; ++i) {
    auto a = atlas.Allocate(100, 30 + i);
    ASSERT_FALSE(a.IsEmpty());
    // Areas on one shelf sit side by side: 100 × i.
    EXPECT_EQ(a.rect.GetLeft(), 100 * i);
    first = a.surface;
  }
  // The next shelf starts at the tallest height of the first shelf, 30 + 4 = 34.
  auto wrapped = atlas.Allocate(13, 10);  // 500 + 13 > 512: next shelf
  EXPECT_EQ(wrapped.rect.GetLeft(), 0);
  EXPECT_EQ(wrapped.rect.GetTop(), 34);
  EXPECT_EQ(wrapped.surface, first);
  auto tall = atlas.Allocate(512, 500);  // does not fit below: fresh surface
  EXPECT_NE(tall.surface, first);
  EXPECT_EQ(tall.rect.GetTop(), 0);
  EXPECT_EQ(first->GetWidth(), 512);  // the old surface stays alive for its glyphs
  // An area wider than the atlas gets its own surface of exactly that width.
  auto huge = atlas.Allocate(600, 20);
  EXPECT_EQ(huge.surface->GetWidth(), 600);
}

// Surfaces that come out of Create full of opaque white.
struct DirtySurfaces : ISurfaceFactory {
  // Surfaces start opaque white, so any area found transparent must have been cleared by the atlas
  // itself.
  struct Dirty : CSurface {
    bool Create(int width, int height, int format, int options) override {
      if (CSurface::Create(width, height, format, options)) return true;
      Fill(0xFFFFFFFFu);
      return false;
    }
  };
  std::shared_ptr<ISurface> Create() override { return std::make_shared<Dirty>(); }
};

// Every area is transparent when handed out, and handing out later areas (taller
// ones on the same shelf, the next shelf, a fresh surface) leaves earlier ones alone.
TEST(Atlas, AreasComeOutClearedAndLaterAreasLeaveEarlierOnesAlone) {
  // Both atlas modes, with the constructor flag true and false, must clear areas and protect
  // earlier ones.
  for (bool fixed : {true, false}) {
    CFontRenderer::CAtlas atlas(std::make_shared<DirtySurfaces>(), fixed);
    std::vector<CFontRenderer::CClippedSurface> areas;
    for (auto [w, h] : {std::pair{300, 10}, {200, 25}, {100, 5}, {512, 480}, {40, 40}}) {
      auto a = atlas.Allocate(w, h);
      ASSERT_FALSE(a.IsEmpty());
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          ASSERT_EQ(a.surface->GetPixel(CPoint(a.rect.GetLeft() + x, a.rect.GetTop() + y)), 0u) << w << "x" << h;
      // Each area is filled with 0x5A bytes; the loop below checks that no later allocation
      // changed them.
      for (int y = 0; y < h; ++y)  // mark the area as a drawn glyph
        std::fill_n(a.surface->GetLine(a.rect.GetTop() + y) + 4 * a.rect.GetLeft(), 4 * w, std::uint8_t{0x5A});
      areas.push_back(a);
    }
    for (const auto& a : areas) {
      const IRect& r = a.rect;
      for (int y = r.GetTop(); y < r.GetTop() + r.GetHeight(); ++y)
        for (int x = r.GetLeft(); x < r.GetLeft() + r.GetWidth(); ++x)
          ASSERT_EQ(a.surface->GetPixel(CPoint(x, y)), 0x5A5A5A5Au) << "fixed " << fixed << " at " << x << "," << y;
    }
  }
}

std::uint32_t Px(ISurface& s, int x, int y) { return s.GetPixel(CPoint(x, y)); }

TEST(GlyphPasses, CoverageBlendShadowOutlineAndBars) {
  const std::uint8_t bits[] = {255, 128};
  CGlyph g;
  g.bitmap = bits;
  g.width = 2;
  g.rows = 1;
  g.pitch = 2;
  g.advance = 2;
  g.height = 3;
  CSurface s;
  ASSERT_FALSE(s.Create(6, 6, PIXELFORMAT_A8R8G8B8, 0));

  GlyphPasses p;
  p.color = 0xFF8000;
  s.Clear();
  DrawGlyphPasses(g, p, s, CRect(0, 0, 2, 3, true));
  // Pixels are A8R8G8B8 with colour scaled by coverage. At coverage 128 the alpha is 0x80, red is
  // 255 × 128 / 256 = 127 and green is 128 × 128 / 256 = 64, which gives 0x807F4000.
  EXPECT_EQ(Px(s, 0, 0), 0xFFFE7F00u);  // 255 x 255 / 256 = 254, 128 x 255 / 256 = 127
  EXPECT_EQ(Px(s, 1, 0), 0x807F4000u);

  // Shadow at (1, 1) under the body at (0, 0).
  p.shadow = true;
  p.shadowColor = 0x0000FF;
  s.Clear();
  // The area grows by one pixel each way for the shadow offset. The shadow goes under the body, so
  // (1, 0) shows only the body.
  DrawGlyphPasses(g, p, s, CRect(0, 0, 3, 4, true));
  EXPECT_EQ(Px(s, 1, 1), 0xFF0000FEu);
  EXPECT_EQ(Px(s, 2, 1), 0x8000007Fu);
  EXPECT_EQ(Px(s, 1, 0), 0x807F4000u);

  // Outline surrounds the body by one pixel; the body sits at (1, 1).
  p.shadow = false;
  p.outline = true;
  p.outlineColor = 0x000000;
  s.Clear();
  DrawGlyphPasses(g, p, s, CRect(0, 0, 4, 5, true));
  EXPECT_EQ(Px(s, 0, 0) >> 24, 255u);
  EXPECT_EQ(Px(s, 1, 1), 0xFFFE7F00u);
  EXPECT_EQ(Px(s, 3, 0), 0x80000000u);
  // Body coverage 128 over opaque outline: alpha = 128 + 127 x 255 / 256.
  EXPECT_EQ(Px(s, 2, 1), 0xFE7F4000u);

  // Underline bars cross the whole area in the body colour, also for a blank.
  p.outline = false;
  p.blank = true;
  p.underline = true;
  p.underlinePosition = 2;
  p.underlineSize = 1;
  s.Clear();
  // With blank set no glyph body is drawn, but the underline still fills row 2 across the whole
  // width, opaque in the body colour.
  DrawGlyphPasses(g, p, s, CRect(0, 0, 5, 3, true));
  EXPECT_EQ(Px(s, 0, 0), 0u);
  EXPECT_EQ(Px(s, 4, 2), 0xFFFF8000u);
}

// Compares two rectangles by position and size.
bool SameRect(const CRect& a, const CRect& b) {
  return a.GetLeft() == b.GetLeft() && a.GetTop() == b.GetTop() && a.GetWidth() == b.GetWidth() &&
         a.GetHeight() == b.GetHeight();
}

// The gothic font file is stored as game data under "game.ttf". Encoding is Shift_JIS, so
// DecodeChar reads Shift_JIS bytes.
struct FontRendererTest : ::testing::Test {
  std::shared_ptr<CMemoryFiles> files = std::make_shared<CMemoryFiles>();
  std::unique_ptr<CFontRenderer> fonts;
  void SetUp() override {
    CFontRenderer::ClearCaches();
    files->Put("game.ttf", testing::ReadFileBytes(testing::kGothicFile));
    fonts = std::make_unique<CFontRenderer>(std::make_shared<CSurfaceFactory>(), files, std::make_shared<CPng>());
    fonts->SetEncoding(CHARSET_SJIS);
  }
};

TEST_F(FontRendererTest, FontFileInTheGameDataIsTheFirstSource) {
  ASSERT_FALSE(fonts->SetFont("game.ttf", 128, 24, false, false, false, false, false));
  auto a = fonts->RenderGlyph(fonts->DecodeChar(Sjis("あ")), 0xFFFFFF, 0, 0);
  ASSERT_FALSE(a.IsEmpty());
  EXPECT_EQ(a.rect.GetHeight(), 24);
  EXPECT_EQ(a.rect.GetWidth(), 24);
  // The same code, colour and style return the cached area: the same surface and the same
  // rectangle.
  auto again = fonts->RenderGlyph(0x82A0, 0xFFFFFF, 0, 0);
  EXPECT_EQ(again.surface, a.surface);
  EXPECT_TRUE(SameRect(again.rect, a.rect));
  // The cache key includes the colour and the style.
  auto red = fonts->RenderGlyph(0x82A0, 0xFF0000, 0, 0);
  EXPECT_FALSE(SameRect(red.rect, a.rect));
  // Code 0 renders nothing.
  EXPECT_TRUE(fonts->RenderGlyph(0, 0xFFFFFF, 0, 0).IsEmpty());
}

TEST_F(FontRendererTest, UnderlineEndsWithTheFontChange) {
  ASSERT_FALSE(fonts->SetFont("game.ttf", 128, 24, false, false, true, false, false));
  auto under = fonts->RenderGlyph('a', 0xFFFFFF, 0, 0);
  ASSERT_FALSE(fonts->SetFont("game.ttf", 128, 24, false, false, false, false, false));
  auto plain = fonts->RenderGlyph('a', 0xFFFFFF, 0, 0);
  // At the underline row, the glyph rendered with underline has full alpha and the plain one has
  // none. So the style is part of the cache key and is not carried over to the next SetFont.
  const int row = fonts->GetCurrentSource()->GetUnderlinePosition();
  auto alphaAt = [](const CFontRenderer::CClippedSurface& g, int x, int y) {
    return g.surface->GetPixel(CPoint(g.rect.GetLeft() + x, g.rect.GetTop() + y)) >> 24;
  };
  EXPECT_EQ(alphaAt(under, 0, row), 255u);
  EXPECT_EQ(alphaAt(plain, 0, row), 0u);
}

TEST_F(FontRendererTest, SystemFontsMapWindowsFacesToInstalledJapaneseFonts) {
  ResetSystemFontLookup();
  CSystemFont sys;
  sys.SetEncoding(CHARSET_SJIS);
  // Windows face names reach the IPA files through the aliases in the pinned configuration;
  // "Meiryo" has no alias there and is mapped by the substitute table.
  ASSERT_FALSE(sys.SelectFont(Sjis("ＭＳ ゴシック"), 128, 24, false, false, false));
  EXPECT_EQ(sys.GetFontFile(), testing::kGothicFile);
  ASSERT_FALSE(sys.SelectFont("MS Mincho", 128, 24, false, false, false));
  EXPECT_EQ(sys.GetFontFile(), testing::kMinchoFile);
  ASSERT_FALSE(sys.SelectFont("Meiryo", 128, 24, false, false, false));  // no alias: the table maps it
  EXPECT_NE(sys.GetFontFile().find("ipafont-gothic"), std::string::npos);
  // A face with no match fails with true.
  EXPECT_TRUE(sys.SelectFont("No Such Face", 128, 24, false, false, false));
  EXPECT_EQ(WindowsFaceSubstitutes("MS PGothic").front(), "IPAPGothic");
  const auto families = ListSystemFontFamilies();  // only the pinned IPA fonts
  EXPECT_NE(std::find(families.begin(), families.end(), "IPAGothic"), families.end());
  EXPECT_NE(std::find(families.begin(), families.end(), "IPAMincho"), families.end());
  EXPECT_EQ(std::find(families.begin(), families.end(), "DejaVu Sans"), families.end());

  // Neither a game file nor an .rft prefix: the installed font draws.
  ASSERT_FALSE(fonts->SetFont(Sjis("ＭＳ ゴシック"), 128, 20, false, false, false, false, false));
  CGlyph g;
  // The source is reached through a const pointer, and the cast lets the test call GetGlyph on it
  // directly.
  auto* source = const_cast<CFont*>(fonts->GetCurrentSource());
  ASSERT_FALSE(source->GetGlyph(0x82A0, g));
  EXPECT_EQ(g.height, 20);
  // A face nobody has leaves the current source in place.
  EXPECT_TRUE(fonts->SetFont("No Such Face", 128, 20, false, false, false, false, false));
  EXPECT_EQ(fonts->GetCurrentSource(), source);
}

TEST_F(FontRendererTest, RenderedFontMatchesFreeTypeRendering) {
  files->Put("pre_16.rft", MakeRft(RFT1, false, 16, {0x82A0, 'A'}));  // "A" marks a usable file
  // "pre" at size 16 resolves to pre_16.rft in the game files.
  ASSERT_FALSE(fonts->SetFont("pre", 128, 16, false, false, false, false, false));
  auto pre = fonts->RenderGlyph(0x82A0, 0xFFFFFF, 0, 0);
  ASSERT_FALSE(fonts->SetFont("game.ttf", 128, 16, false, false, false, false, false));
  auto live = fonts->RenderGlyph(0x82A0, 0xFFFFFF, 0, 0);
  ASSERT_FALSE(pre.IsEmpty());
  ASSERT_FALSE(live.IsEmpty());
  // Glyphs from the pre-rendered file and from live FreeType rendering must match in size and in
  // every pixel.
  ASSERT_EQ(pre.rect.GetWidth(), live.rect.GetWidth());
  ASSERT_EQ(pre.rect.GetHeight(), live.rect.GetHeight());
  for (int y = 0; y < pre.rect.GetHeight(); ++y)
    for (int x = 0; x < pre.rect.GetWidth(); ++x)
      ASSERT_EQ(pre.surface->GetPixel(CPoint(pre.rect.GetLeft() + x, pre.rect.GetTop() + y)),
                live.surface->GetPixel(CPoint(live.rect.GetLeft() + x, live.rect.GetTop() + y)))
          << x << "," << y;
}

}  // namespace
}  // namespace virelle
