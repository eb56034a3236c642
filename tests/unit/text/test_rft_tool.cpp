/*
 * Runs the built virelle-rft tool on the fixture gothic font for each format and reads the output
 * back with CRenderedFont. It checks glyph height, bytes per pixel, and that only the requested
 * characters exist. Each output file is served from an in-memory file set under its own name. The
 * test fails when the tool binary is absent.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "graphics/CPng.h"
#include "text/CRenderedFont.h"
#include "FontFixture.h"

namespace virelle {
namespace {

// Returns -1 when the tool binary is missing, otherwise the status from std::system. Standard
// error is discarded so the expected failures stay quiet.
int RunTool(const std::string& args) {
  const std::string tool = std::string(VIRELLE_BINARY_DIR) + "/virelle-rft";
  if (!std::filesystem::exists(tool)) return -1;
  return std::system((tool + " " + args + " 2>/dev/null").c_str());
}

TEST(RftTool, WritesFilesTheRenderedFontReads) {
  const auto dir = std::filesystem::path(VIRELLE_BINARY_DIR) / "text-fonts";
  std::filesystem::create_directories(dir);
  struct Case {
    const char* version;
    bool utf8;
    std::uint32_t code;  // of "あ"
  } cases[] = {{"rft1", false, 0x82A0}, {"rft2", false, 0x82A0}, {"rft3", true, 0x3042}};
  for (const Case& c : cases) {
    const std::string out = (dir / (std::string("tool_") + c.version + "_18.rft")).string();
    ASSERT_EQ(RunTool(std::string(testing::kGothicFile) + " 18 " + out + " --version " + c.version +
                      (c.utf8 ? " --utf8" : "") + " --chars Aあ"),
              0)
        << c.version;
    auto files = std::make_shared<testing::CMemoryFiles>();
    files->Put(std::string("tool_") + c.version + "_18.rft", testing::ReadFileBytes(out));
    // The charset map is cleared so each format is read without state left by the previous case.
    CRenderedFontFile::ClearCharsetMap();
    CRenderedFont font(files, std::make_shared<CPng>());
    // The face is the file name without "_18.rft", asked for at size 18.
    ASSERT_FALSE(font.SelectFont(std::string("tool_") + c.version, 128, 18, false, false, false)) << c.version;
    CGlyph g;
    ASSERT_FALSE(font.GetGlyph(c.code, g)) << c.version;
    EXPECT_EQ(g.height, 18);
    // rft2 stores four bytes per pixel; the other formats store one.
    EXPECT_EQ(g.bytesPerPixel, std::string(c.version) == "rft2" ? 4 : 1);
    EXPECT_TRUE(font.GetGlyph(c.utf8 ? 0x3044 : 0x82A2, g));  // "い" was not asked for
  }
  // Both calls must fail: one passes no --version or --chars, the other names a font file that
  // does not exist.
  EXPECT_NE(RunTool(std::string(testing::kGothicFile) + " 18 /dev/null --utf8"), 0);
  EXPECT_NE(RunTool("/nonexistent.ttf 18 /dev/null"), 0);
}

}  // namespace
}  // namespace virelle
