// A 1280 x 720 frame of 32 full-screen layers with alpha, drawn by the software back
// end and by the OpenGL back end in the same run; compare the process CPU time per
// frame (README.md). The GL benchmark needs a display with OpenGL (run under xvfb-run
// for Mesa) and reports an error without one.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "graphics/gl/CGlLayer.h"
#include "graphics/gl/CGlRenderer.h"
#include "graphics/soft/CSoftLayer.h"
#include "graphics/soft/CSoftRenderer.h"

using namespace virelle;

namespace {

constexpr int kWidth = 1280, kHeight = 720, kLayers = 32;

void PaintLayer(ISurface& s, int index) {
  for (int y = 0; y < s.GetHeight(); ++y) {
    std::uint8_t* p = s.GetLine(y);
    for (int x = 0; x < s.GetWidth(); ++x, p += 4) {
      p[0] = static_cast<std::uint8_t>(x + index * 7);
      p[1] = static_cast<std::uint8_t>(y + index * 13);
      p[2] = static_cast<std::uint8_t>(x ^ y);
      p[3] = static_cast<std::uint8_t>(40 + ((x + y + index) & 127));
    }
  }
}

std::vector<std::shared_ptr<ILayer>> MakeLayers(ISurfaceFactory& surfaces, ILayerFactory& layers) {
  std::vector<std::shared_ptr<ILayer>> out;
  for (int i = 0; i < kLayers; ++i) {
    auto image = surfaces.Create();
    image->Create(kWidth, kHeight, PIXELFORMAT_A8R8G8B8, 0);
    PaintLayer(*image, i);
    auto layer = layers.Create();
    layer->SetSurface(image);
    out.push_back(layer);
  }
  return out;
}

// One frame; the first layer's opacity changes every frame so no back end may skip it.
void Frame(IGraphicRenderer& renderer, std::vector<std::shared_ptr<ILayer>>& layers, std::int64_t n) {
  layers[0]->SetAlpha(n % 2 == 0 ? 255 : 254);
  renderer.RenderStart();
  renderer.Clear();
  CMatrix2D identity;
  for (auto& layer : layers) layer->Render(identity, 255.0f);
  renderer.RenderEnd();
}

void BM_Frame32AlphaLayers_Software(benchmark::State& state) {
  auto renderer = std::make_shared<CSoftRenderer>();
  RenderWindow window;
  window.width = kWidth;
  window.height = kHeight;
  renderer->Init(window);
  CSurfaceFactory surfaces;
  CSoftLayerFactory layerFactory(renderer);
  auto layers = MakeLayers(surfaces, layerFactory);
  std::int64_t n = 0;
  for (auto _ : state) Frame(*renderer, layers, n++);
}
BENCHMARK(BM_Frame32AlphaLayers_Software)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

void BM_Frame32AlphaLayers_OpenGL(benchmark::State& state) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0' || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError("no display");
    return;
  }
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_Window* sdlWindow = SDL_CreateWindow("bench", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
  auto renderer = std::make_shared<CGlRenderer>();
  RenderWindow window;
  window.native = sdlWindow;
  window.width = kWidth;
  window.height = kHeight;
  if (sdlWindow == nullptr || renderer->Init(window)) {
    state.SkipWithError("no OpenGL context");
  } else {
    CGlSurfaceFactory surfaces(renderer);
    CGlLayerFactory layerFactory(renderer);
    auto layers = MakeLayers(surfaces, layerFactory);
    Frame(*renderer, layers, 1);  // uploads the textures
    renderer->WaitIdle();
    std::int64_t n = 0;
    for (auto _ : state) {
      Frame(*renderer, layers, n++);
      renderer->WaitIdle();
    }
  }
  renderer.reset();
  if (sdlWindow != nullptr) SDL_DestroyWindow(sdlWindow);
}
BENCHMARK(BM_Frame32AlphaLayers_OpenGL)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

}  // namespace
