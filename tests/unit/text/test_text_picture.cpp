// The drawn picture of a short message with ruby and outline in the installed gothic
// font, compared with a stored image. Set VIRELLE_UPDATE_GOLDEN=1 to rewrite it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "graphics/CPng.h"
#include "graphics/soft/CSoftLayer.h"
#include "text/CTextRenderer.h"
#include "FontFixture.h"

namespace virelle {
namespace {

// Builds a 240×64 software frame, serves the gothic font from memory as game.ttf, and draws one
// outlined message with ruby. Font caches are cleared first so that both calls start from the same
// state.
std::shared_ptr<CSoftRenderer> DrawMessage() {
  CFontRenderer::ClearCaches();
  auto frame = std::make_shared<CSoftRenderer>();
  frame->Init(RenderWindow{nullptr, 240, 64});
  frame->Clear();
  auto files = std::make_shared<testing::CMemoryFiles>();
  files->Put("game.ttf", testing::ReadFileBytes(testing::kGothicFile));
  auto fonts = std::make_shared<CFontRenderer>(std::make_shared<CSurfaceFactory>(), files, std::make_shared<CPng>());
  CTextRenderer text(fonts, std::make_shared<CSoftLayerFactory>(frame), CHARSET_UTF8);
  auto& p = text.GetProperty();
  // The text area is 220×60 at (4, 4) inside the 240×64 frame, with base size 20 and ruby size 10.
  p.LoadAttributes({{"face", "game.ttf"}, {"rubyface", "game.ttf"}, {"size", "20"}, {"rubysize", "10"},
                    {"left", "4"}, {"top", "4"}, {"width", "220"}, {"height", "60"}, {"style", "outline"},
                    {"outlinecolor", "0x203080"}, {"color", "FFFFFF"}});
  EXPECT_GE(text.AddText("Virelle "), 0);
  // 漢字 carries the ruby かんじ as one unit between two plain runs.
  EXPECT_GE(text.AddUnit("漢字", "かんじ"), 0);
  EXPECT_GE(text.AddText("です。"), 0);
  // Identity transform at full opacity.
  text.Render(CMatrix2D(), 255.0f);
  return frame;
}

TEST(TextPicture, MessageWithRubyAndOutlineMatchesTheStoredImage) {
  auto frame = DrawMessage();
  const std::string golden = std::string(VIRELLE_SOURCE_DIR) + "/tests/fixtures/fonts/message_ruby_outline.png";
  // When the variable is set, the stored image is rewritten first and then read back by the same
  // comparison below.
  if (std::getenv("VIRELLE_UPDATE_GOLDEN")) {
    std::vector<std::uint8_t> png;
    ASSERT_FALSE(CPng().Save(*frame, png, 9));
    std::ofstream(golden, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                  static_cast<std::streamsize>(png.size()));
  }
  const auto bytes = testing::ReadFileBytes(golden);
  CSurface expected;
  ASSERT_FALSE(CPng().Load(&expected, bytes.data(), bytes.size())) << golden;
  ASSERT_EQ(expected.GetWidth(), frame->GetWidth());
  ASSERT_EQ(expected.GetHeight(), frame->GetHeight());
  int differing = 0, lit = 0;
  for (int y = 0; y < frame->GetHeight(); ++y)
    for (int x = 0; x < frame->GetWidth(); ++x) {
      // Only the 24 color bits are compared, so alpha is ignored.
      const std::uint32_t got = frame->GetPixel(CPoint(x, y)) & 0xFFFFFF;
      if (got != (expected.GetPixel(CPoint(x, y)) & 0xFFFFFF)) ++differing;
      if (got) ++lit;
    }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(lit, 500);  // the image really shows text
  // The same message drawn again gives the same picture.
  auto again = DrawMessage();
  // The repeat check compares raw bytes over the whole pitch, which is stricter than the color
  // comparison against the stored image.
  for (int y = 0; y < frame->GetHeight(); ++y)
    ASSERT_EQ(std::memcmp(frame->GetLine(y), again->GetLine(y), static_cast<std::size_t>(frame->GetPitch())), 0);
}

}  // namespace
}  // namespace virelle
