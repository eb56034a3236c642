// Text costs against their baselines in the same run:
//  - laying out and drawing a page of 400 cached glyphs vs. blending the same
//    glyph pixels directly (target: at most 10x);
//  - the first rendering of a glyph through the font renderer vs. FreeType's own
//    load-and-render of the same glyph (target: at most 2x).
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <fstream>
#include <iterator>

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

void BM_TextPageLayoutAndDraw(benchmark::State& state) {
  Page page;
  page.text->AddText(page.body);  // warms the glyph cache
  for (auto _ : state) {
    page.text->ClearPage();
    page.text->AddText(page.body);
    page.text->Render(CMatrix2D(), 255.0f);
  }
  state.SetItemsProcessed(state.iterations() * 400);
}
BENCHMARK(BM_TextPageLayoutAndDraw);

void BM_BlendGlyphPixelsDirectly(benchmark::State& state) {
  Page page;
  std::vector<CFontRenderer::CClippedSurface> glyphs;
  page.fonts->SetFont(kFont, 128, 24, false, false, false, false, false);
  for (std::size_t i = 0; i < page.body.size(); i += 3)
    glyphs.push_back(page.fonts->RenderGlyph(page.fonts->DecodeChar(std::string_view(page.body).substr(i, 3)), 0xFFFFFF, 0, 0));
  for (auto _ : state) {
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
  state.SetItemsProcessed(state.iterations() * 400);
}
BENCHMARK(BM_BlendGlyphPixelsDirectly);

constexpr int kFirstGlyphs = 200;

void BM_FirstGlyphRendering(benchmark::State& state) {
  Page page;
  std::uint32_t colour = 1;
  for (auto _ : state) {
    state.PauseTiming();
    CFontRenderer::ClearCaches();  // every glyph is drawn anew; memory stays bounded
    state.ResumeTiming();
    page.fonts->SetFont(kFont, 128, 24, false, false, false, false, false);
    ++colour;
    for (int i = 0; i < kFirstGlyphs; ++i) benchmark::DoNotOptimize(page.fonts->RenderGlyph(0x4E00 + i, colour, 0, 0));
  }
  state.SetItemsProcessed(state.iterations() * kFirstGlyphs);
}
BENCHMARK(BM_FirstGlyphRendering);

void BM_FreeTypeLoadAndRender(benchmark::State& state) {
  std::ifstream in(kFont, std::ios::binary);
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  FT_Library lib;
  FT_Init_FreeType(&lib);
  FT_Face face;
  FT_New_Memory_Face(lib, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face);
  FT_Size_RequestRec req{FT_SIZE_REQUEST_TYPE_CELL, 0, 24 * 64, 0, 0};
  FT_Request_Size(face, &req);
  for (auto _ : state) {
    for (int i = 0; i < kFirstGlyphs; ++i) {
      FT_Load_Char(face, static_cast<FT_ULong>(0x4E00 + i), FT_LOAD_NO_BITMAP);
      FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
      benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
    }
  }
  state.SetItemsProcessed(state.iterations() * kFirstGlyphs);
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}
BENCHMARK(BM_FreeTypeLoadAndRender);

}  // namespace
}  // namespace virelle
