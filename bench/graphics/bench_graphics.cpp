// Blend, transform and PNG decoding costs, each next to the baseline it is judged
// against in the same run (a memcpy of the same bytes, or libpng decoding directly):
//   blend 32-bit alpha at opacity 128   <= 4 x memcpy
//   untransformed opaque 24-bit layer   <= 1.5 x memcpy
//   rebuild rotated + scaled copy       <= 20 x memcpy
//   CPng decode                         <= 1.2 x libpng direct
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstring>
#include <vector>

#include "graphics/CPng.h"
#include "graphics/soft/CSoftLayer.h"
#include "graphics/soft/CSoftRenderer.h"

using namespace virelle;

namespace {

// kBytes is one 32-bit frame, 1280 * 720 * 4 = 3,686,400 bytes. Every benchmark reports it as
// bytes processed, so their rates read directly against memcpy's.
constexpr int kWidth = 1280, kHeight = 720;
constexpr std::size_t kBytes = std::size_t{kWidth} * kHeight * 4;

// All four bytes of every pixel are written whatever the format. The alpha byte is 0 where (x + y)
// % 3 == 0 and (x * 7 + y) & 255 otherwise, so blending meets both fully transparent and partial
// pixels: x=1,y=2 gives 0, while x=1,y=0 gives 7.
std::shared_ptr<CSurface> MakeImage(int format) {
  auto s = std::make_shared<CSurface>();
  s->Create(kWidth, kHeight, format, 0);
  for (int y = 0; y < kHeight; ++y) {
    std::uint8_t* row = s->GetLine(y);
    for (int x = 0; x < kWidth; ++x) {
      row[x * 4 + 0] = static_cast<std::uint8_t>(x);
      row[x * 4 + 1] = static_cast<std::uint8_t>(y);
      row[x * 4 + 2] = static_cast<std::uint8_t>(x ^ y);
      row[x * 4 + 3] = static_cast<std::uint8_t>((x + y) % 3 == 0 ? 0 : (x * 7 + y) & 255);
    }
  }
  return s;
}

// The renderer has no window, only a 1280x720 target, which is filled with one colour before any
// layer is drawn onto it.
std::shared_ptr<CSoftRenderer> MakeRenderer() {
  auto r = std::make_shared<CSoftRenderer>();
  r->Init(RenderWindow{nullptr, kWidth, kHeight});
  r->Fill(0xFF336699u);
  return r;
}

// This is the baseline for the three pixel benchmarks. DoNotOptimize and ClobberMemory keep the
// copy from being removed as dead.
void BM_MemcpyFrame(benchmark::State& state) {
  std::vector<std::uint8_t> from(kBytes, 1), to(kBytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kBytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBytes);
}
BENCHMARK(BM_MemcpyFrame);

// An identity matrix, so this measures the blend alone at half opacity.
void BM_Blend32Alpha128(benchmark::State& state) {
  auto renderer = MakeRenderer();
  CSoftLayer layer(renderer);
  layer.SetSurface(MakeImage(PIXELFORMAT_A8R8G8B8));
  for (auto _ : state) {
    layer.Render(CMatrix2D(), 128.0f);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBytes);
}
BENCHMARK(BM_Blend32Alpha128);

// The same image in the X8R8G8B8 format at full opacity, with an identity matrix.
void BM_Opaque24(benchmark::State& state) {
  auto renderer = MakeRenderer();
  CSoftLayer layer(renderer);
  layer.SetSurface(MakeImage(PIXELFORMAT_X8R8G8B8));
  for (auto _ : state) {
    layer.Render(CMatrix2D(), 255.0f);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBytes);
}
BENCHMARK(BM_Opaque24);

void BM_RebuildRotatedScaled(benchmark::State& state) {
  auto renderer = MakeRenderer();
  CSoftLayer layer(renderer);
  layer.SetSurface(MakeImage(PIXELFORMAT_A8R8G8B8));
  layer.SetAnchorX(kWidth / 2);
  layer.SetAnchorY(kHeight / 2);
  layer.SetXScale(0x14000);  // 125 %
  layer.SetYScale(0x0C000);  // 75 %
  CMatrix2D world;
  int angle = 10;
  for (auto _ : state) {
    layer.SetRotate(angle = angle == 10 ? 11 : 10);  // a new shape every time
    // Update is called with the new angle before each rebuild, and the rebuild takes the matrix
    // returned by GetWorldMatrix.
    layer.Update(world, 255.0f);
    layer.RebuildTransformed(layer.GetWorldMatrix(), CHANGE_SHAPE, true);
    benchmark::DoNotOptimize(layer.GetTransformedSurface().get());
  }
  // The full frame size is counted whatever size the transformed copy has, purely so the rate
  // compares with memcpy's.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBytes);
}
BENCHMARK(BM_RebuildRotatedScaled);

// The test image is encoded at compression level 6; both decode benchmarks decode these same
// bytes.
std::vector<std::uint8_t> EncodedFrame() {
  CPng png;
  std::vector<std::uint8_t> out;
  png.Save(*MakeImage(PIXELFORMAT_A8R8G8B8), out, 6);
  return out;
}

void BM_DecodePngCPng(benchmark::State& state) {
  const std::vector<std::uint8_t> file = EncodedFrame();
  CPng png;
  CSurface surface;
  for (auto _ : state) {
    // A nonzero result from Load is treated as failure.
    if (png.Load(&surface, file.data(), file.size())) state.SkipWithError("decode failed");
  }
}
BENCHMARK(BM_DecodePngCPng)->Unit(benchmark::kMillisecond);

// pos advances through data as libpng asks for bytes.
struct MemoryInput {
  const std::uint8_t* data;
  std::size_t size, pos;
};

void ReadMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* in = static_cast<MemoryInput*>(png_get_io_ptr(png));
  // Comparing against size - pos cannot overflow, unlike pos + length. png_error jumps back to the
  // setjmp in DecodeDirect, which then returns true.
  if (length > in->size - in->pos) png_error(png, "truncated");
  std::memcpy(out, in->data + in->pos, length);
  in->pos += length;
}

// The plain libpng sequence into a caller's buffer; true on failure. No local
// with a destructor lives across the setjmp.
bool DecodeDirect(const std::uint8_t* data, std::size_t size, png_bytepp rows) {
  MemoryInput input{data, size, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
  }
  png_set_read_fn(png, &input, ReadMemory);
  png_read_info(png, info);
  // Red and blue are swapped in the output before the updated info is computed.
  png_set_bgr(png);
  png_read_update_info(png, info);
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return false;
}

void BM_DecodePngLibpngDirect(benchmark::State& state) {
  const std::vector<std::uint8_t> file = EncodedFrame();
  std::vector<std::uint8_t> pixels(kBytes);
  std::vector<png_bytep> rows(kHeight);
  // Each row points into one buffer with a stride of 1280 * 4 = 5120 bytes, so the decoder writes
  // four bytes per pixel, as the engine's surface holds them.
  for (int y = 0; y < kHeight; ++y) rows[y] = pixels.data() + std::size_t{kWidth} * 4 * y;
  for (auto _ : state) {
    // The decoded pixels land in the buffer set up above, which DoNotOptimize keeps alive.
    if (DecodeDirect(file.data(), file.size(), rows.data())) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_DecodePngLibpngDirect)->Unit(benchmark::kMillisecond);

}  // namespace
