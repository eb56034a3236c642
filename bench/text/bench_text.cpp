// Text costs against their baselines in the same run:
//  - laying out and drawing a page of 400 cached glyphs vs. blending the same
//    glyph pixels directly (target: at most 10x);
//  - the first rendering of a glyph through the font renderer vs. FreeType's own
//    load-and-render of the same glyph (target: at most 2x).
// BM_TextPageRatio and BM_FirstGlyphRatio time both sides interleaved in one run and
// report the "ratio" against its "limit"; the other benchmarks show each side alone.
// BM_FirstGlyphRatio keeps every glyph, so new atlases take fresh memory as in a game;
// BM_FirstGlyphRendering empties the caches between rounds and reuses that memory.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <fstream>
#include <iterator>

#include "../file/BenchRatio.h"
#include "encoding/LocalText.h"
#include "file/CFile.h"
#include "graphics/CPng.h"
#include "graphics/soft/CSoftLayer.h"
#include "graphics/soft/SoftBlend.h"
#include "text/CTextRenderer.h"
#include "text/CharCode.h"

namespace virelle {
namespace {

const char* kFont = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

struct Page {
  std::shared_ptr<CSoftRenderer> frame = std::make_shared<CSoftRenderer>();
  std::shared_ptr<CFontRenderer> fonts;
  std::unique_ptr<CTextRenderer> text;
  std::string body;
  Page() {
    frame->Init(RenderWindow{nullptr, 1280, 720});
    fonts = std::make_shared<CFontRenderer>(std::make_shared<CSurfaceFactory>(), std::make_shared<CFileFactory>(),
                                            std::make_shared<CPng>());
    text = std::make_unique<CTextRenderer>(fonts, std::make_shared<CSoftLayerFactory>(frame), CHARSET_UTF8);
    auto& p = text->GetProperty();
    p.face = p.rubyface = kFont;
    p.width = 1200;
    p.height = 700;
    const std::string kana = "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをん";
    for (int i = 0; i < 400; ++i) body += kana.substr(static_cast<std::size_t>(i % 46) * 3, 3);
  }
};

void DrawPage(Page& page) {
  page.text->ClearPage();
  page.text->AddText(page.body);
  page.text->Render(CMatrix2D(), 255.0f);
}

void BM_TextPageLayoutAndDraw(benchmark::State& state) {
  Page page;
  page.text->AddText(page.body);  // warms the glyph cache
  for (auto _ : state) DrawPage(page);
  state.SetItemsProcessed(state.iterations() * 400);
}
BENCHMARK(BM_TextPageLayoutAndDraw);

// The page's glyphs, drawn once through the font renderer as the page draws them.
std::vector<CFontRenderer::CClippedSurface> PageGlyphs(Page& page) {
  std::vector<CFontRenderer::CClippedSurface> glyphs;
  page.fonts->SetFont(kFont, 128, 24, false, false, false, false, false);
  for (std::size_t i = 0; i < page.body.size(); i += 3)
    glyphs.push_back(page.fonts->RenderGlyph(page.fonts->DecodeChar(std::string_view(page.body).substr(i, 3)), 0xFFFFFF, 0, 0));
  return glyphs;
}

// The baseline: every glyph's pixels blended straight into the frame, row by row.
void BlendDirectly(Page& page, const std::vector<CFontRenderer::CClippedSurface>& glyphs) {
  int x = 0, y = 0;
  for (const auto& g : glyphs) {
    for (int row = 0; row < g.rect.GetHeight(); ++row) {
      std::uint8_t* d = page.frame->GetLine(y + row) + 4 * x;
      const std::uint8_t* s = g.surface->GetLine(g.rect.GetTop() + row) + 4 * g.rect.GetLeft();
      soft::BlendRow32(d, s, g.rect.GetWidth(), LAYERMODE_NORMAL, 255);
    }
    x += g.rect.GetWidth();
    if (x + 24 > 1200) { x = 0; y += 24; }
  }
  benchmark::DoNotOptimize(page.frame->GetLine(0));
}

// Pixels of the frame that are not black.
int LitPixels(CSoftRenderer& frame) {
  int lit = 0;
  for (int y = 0; y < frame.GetHeight(); ++y) {
    const std::uint8_t* row = frame.GetLine(y);
    for (int x = 0; x < frame.GetWidth(); ++x) lit += (row[4 * x] | row[4 * x + 1] | row[4 * x + 2]) != 0;
  }
  return lit;
}

// Both sides must really draw all 400 glyphs, or the comparison means nothing.
bool CheckPage(benchmark::State& state, Page& page, const std::vector<CFontRenderer::CClippedSurface>& glyphs) {
  const bool glyphsOk = glyphs.size() == 400 &&
                        std::none_of(glyphs.begin(), glyphs.end(), [](const auto& g) { return g.IsEmpty(); });
  page.frame->Clear();
  page.text->ClearPage();
  const bool laidOut = page.text->AddText(page.body) == 400;
  page.text->Render(CMatrix2D(), 255.0f);
  const int pagePixels = LitPixels(*page.frame);
  page.frame->Clear();
  BlendDirectly(page, glyphs);
  const int directPixels = LitPixels(*page.frame);
  if (glyphsOk && laidOut && pagePixels > 0 && pagePixels == directPixels) return true;
  state.SkipWithError("the page does not draw the 400 glyphs the baseline blends");
  return false;
}

void BM_BlendGlyphPixelsDirectly(benchmark::State& state) {
  Page page;
  const auto glyphs = PageGlyphs(page);
  for (auto _ : state) BlendDirectly(page, glyphs);
  state.SetItemsProcessed(state.iterations() * 400);
}
BENCHMARK(BM_BlendGlyphPixelsDirectly);

constexpr std::size_t kFirstGlyphs = 200;

// FreeType alone, the way the engine's face renders: same file, cell size and flags.
struct BareFace {
  std::vector<std::uint8_t> bytes;
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  std::vector<std::uint32_t> codes;
  BareFace() {
    std::ifstream in(kFont, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    FT_Init_FreeType(&lib);
    FT_New_Memory_Face(lib, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face);
    FT_Size_RequestRec req{FT_SIZE_REQUEST_TYPE_CELL, 0, 24 * 64, 0, 0};
    FT_Request_Size(face, &req);
    // The first kanji the font has: a missing one would make both sides cheap.
    for (std::uint32_t ch = 0x4E00; codes.size() < kFirstGlyphs && ch < 0xA000; ++ch)
      if (FT_Get_Char_Index(face, ch) != 0) codes.push_back(ch);
  }
  ~BareFace() {
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
  }
  void Render() {
    for (std::uint32_t ch : codes) {
      FT_Load_Char(face, ch, FT_LOAD_NO_BITMAP);
      FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
      benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
    }
  }
};

void BM_FirstGlyphRendering(benchmark::State& state) {
  Page page;
  const std::vector<std::uint32_t> codes = BareFace().codes;
  std::uint32_t colour = 1;
  for (auto _ : state) {
    state.PauseTiming();
    CFontRenderer::ClearCaches();  // every glyph is drawn anew; memory stays bounded
    state.ResumeTiming();
    page.fonts->SetFont(kFont, 128, 24, false, false, false, false, false);
    ++colour;
    for (std::uint32_t ch : codes) benchmark::DoNotOptimize(page.fonts->RenderGlyph(ch, colour, 0, 0));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kFirstGlyphs));
}
BENCHMARK(BM_FirstGlyphRendering);

void BM_FreeTypeLoadAndRender(benchmark::State& state) {
  BareFace bare;
  for (auto _ : state) bare.Render();
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kFirstGlyphs));
}
BENCHMARK(BM_FreeTypeLoadAndRender);

void BM_TextPageRatio(benchmark::State& state) {
  Page page;
  const auto glyphs = PageGlyphs(page);
  if (!CheckPage(state, page, glyphs)) return;
  for (auto _ : state)
    bench::ReportRatio(state, [&page] { DrawPage(page); }, [&] { BlendDirectly(page, glyphs); }, 10.0, 9, 20);
}
BENCHMARK(BM_TextPageRatio)->Iterations(1);

void BM_FirstGlyphRatio(benchmark::State& state) {
  Page page;
  BareFace bare;
  // A new colour each call: every glyph is a first rendering (a new cache entry),
  // atlases fill and new ones start as they would in a game.
  std::uint32_t colour = 1;
  auto engine = [&] {
    page.fonts->SetFont(kFont, 128, 24, false, false, false, false, false);
    ++colour;
    for (std::uint32_t ch : bare.codes) {
      auto glyph = page.fonts->RenderGlyph(ch, colour, 0, 0);
      if (glyph.IsEmpty()) state.SkipWithError("a glyph was not drawn");
      benchmark::DoNotOptimize(glyph);
    }
  };
  for (auto _ : state) bench::ReportRatio(state, engine, [&bare] { bare.Render(); }, 2.0, 9, 5);
  CFontRenderer::ClearCaches();
}
BENCHMARK(BM_FirstGlyphRatio)->Iterations(1);

}  // namespace
}  // namespace virelle
