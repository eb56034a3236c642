// Moving pictures, each next to the baseline it is judged against in the same run:
//   .mja frame decode (CMja)                 <= 1.2 x libjpeg decoding the same JPEG directly
//   anime layer of 30 frames, one drawn      <= 1.0 x drawing one image layer of that size
// (BM_MjaFrame / BM_JpegDirect, BM_AnimeLayer30 / BM_ImageLayerOf30.) The flipbook's
// baseline draws one image layer per frame picked from the same 30 pictures on the
// same schedule, so both move the same pixels through the caches; BM_ImageLayer
// (always the same picture, warm in the cache) is shown beside them for reference.
#include <benchmark/benchmark.h>

// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <vector>

#include "file/CMemoryFile.h"
#include "graphics/CAnimationLayer.h"
#include "graphics/CMja.h"
#include "graphics/EngineClock.h"
#include "graphics/MjaWriter.h"
#include "graphics/soft/CSoftLayer.h"
#include "graphics/soft/CSoftRenderer.h"

using namespace virelle;

namespace {

constexpr int kWidth = 1280, kHeight = 720;

// A picture with detail, so the JPEG has real work in it.
CSurface MakePicture(int seed) {
  CSurface s;
  s.Create(kWidth, kHeight, PIXELFORMAT_X8R8G8B8, 0);
  for (int y = 0; y < kHeight; ++y) {
    std::uint8_t* row = s.GetLine(y);
    for (int x = 0; x < kWidth; ++x) {
      row[x * 4 + 0] = std::uint8_t(x + seed);
      row[x * 4 + 1] = std::uint8_t(y * 2 + seed);
      row[x * 4 + 2] = std::uint8_t((x ^ y) + seed);
      row[x * 4 + 3] = 255;
    }
  }
  return s;
}

std::vector<std::uint8_t> MakeMovie(int frames) {
  CMjaWriter writer(30, false, 85);
  for (int i = 0; i < frames; ++i) {
    CSurface picture = MakePicture(i * 40);
    writer.AddFrame(picture);
  }
  return writer.GetBytes();
}

// libjpeg alone, with the decoder settings CJpg uses, into one row buffer.
void BM_JpegDirect(benchmark::State& state) {
  CSurface picture = MakePicture(0);
  std::vector<std::uint8_t> jpeg;
  EncodeJpeg(picture, 85, false, jpeg);
  std::vector<std::uint8_t> pixels(std::size_t(kWidth) * kHeight * 4);
  for (auto _ : state) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.dct_method = JDCT_IFAST;
    cinfo.do_fancy_upsampling = FALSE;
    cinfo.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&cinfo);
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW row = pixels.data() + std::size_t(cinfo.output_scanline) * kWidth * 4;
      jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_JpegDirect)->Unit(benchmark::kMillisecond);

// One new frame per iteration from a looping movie of identical-cost frames.
void BM_MjaFrame(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes = MakeMovie(1);
  // Every frame is the same JPEG, so each iteration decodes the baseline's picture.
  std::vector<std::uint8_t> movie(bytes.begin(), bytes.begin() + 8);
  for (int i = 0; i < 8; ++i) movie.insert(movie.end(), bytes.begin() + 8, bytes.end());
  auto surface = std::make_shared<CSurface>();
  CMja mja;
  mja.Open(surface, std::make_unique<CMemoryFile>(std::string(movie.begin(), movie.end())), true);
  std::uint32_t now = 1000;
  mja.AdvanceTo(now);
  for (auto _ : state) {
    now += 34;  // one frame at 30 fps
    mja.AdvanceTo(now);
    benchmark::DoNotOptimize(surface->GetLine(0));
  }
  state.counters["decodes"] = double(mja.GetDecodeCount());
}
BENCHMARK(BM_MjaFrame)->Unit(benchmark::kMillisecond);

constexpr int kLayerSide = 256;

std::shared_ptr<CSoftLayer> MakeLayer(const std::shared_ptr<CSoftRenderer>& renderer, int seed) {
  auto surface = std::make_shared<CSurface>();
  surface->Create(kLayerSide, kLayerSide, PIXELFORMAT_A8R8G8B8, 0);
  surface->Fill(0x80000000u | std::uint32_t(seed * 0x010203));
  auto layer = std::make_shared<CSoftLayer>(renderer);
  layer->SetSurface(surface);
  layer->SetLeft(100);
  layer->SetTop(100);
  return layer;
}

std::shared_ptr<CSoftRenderer> MakeRenderer() {
  auto r = std::make_shared<CSoftRenderer>();
  r->Init(RenderWindow{nullptr, kWidth, kHeight});
  return r;
}

void BM_ImageLayer(benchmark::State& state) {
  auto renderer = MakeRenderer();
  auto layer = MakeLayer(renderer, 1);
  for (auto _ : state) {
    layer->Render(CMatrix2D(), 255.0f);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ImageLayer);

void BM_ImageLayerOf30(benchmark::State& state) {
  auto renderer = MakeRenderer();
  std::vector<std::shared_ptr<CSoftLayer>> layers;
  for (int i = 0; i < 30; ++i) layers.push_back(MakeLayer(renderer, i));
  std::uint32_t elapsed = 0;
  for (auto _ : state) {
    elapsed += 17;
    layers[(elapsed % (30 * 33)) / 33]->Render(CMatrix2D(), 255.0f);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ImageLayerOf30);

void BM_AnimeLayer30(benchmark::State& state) {
  auto renderer = MakeRenderer();
  SetEngineNow(1000);
  CAnimationLayer animation;
  animation.SetFirst(MakeLayer(renderer, 0));
  for (int i = 1; i < 30; ++i) animation.AddFrame(MakeLayer(renderer, i), i * 33);
  animation.AddFrame(nullptr, 30 * 33);
  std::uint32_t now = 1000;
  for (auto _ : state) {
    now += 17;
    SetEngineNow(now);
    animation.Render(CMatrix2D(), 255.0f);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_AnimeLayer30);

}  // namespace
