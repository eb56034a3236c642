// The per-frame layer event check: 500 layers with click, roll-over and roll-out
// handlers, the pointer moving every frame. Target: the update pass with the
// checks and the posted handlers costs at most 5% of the 1/60 s frame period
// (`share_of_frame_period`); `ratio_to_plain_update` compares it with the same
// tree updated without handlers, measured in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "graphics/CKelLayer.h"
#include "graphics/CLayer.h"
#include "graphics/CLayerEvents.h"
#include "graphics/CMatrix2D.h"
#include "graphics/CSurface.h"

namespace virelle {
namespace {

constexpr int kLayers = 500;

std::shared_ptr<CKelLayer> MakeTree(bool handlers, int& fired) {
  auto surface = std::make_shared<CSurface>();
  surface->Create(64, 32, PIXELFORMAT_A8R8G8B8, 0);
  surface->Fill(0xFF808080);
  auto root = std::make_shared<CKelLayer>();
  for (int i = 0; i < kLayers; ++i) {
    auto layer = std::make_shared<CLayer>();
    layer->SetSurface(surface);
    layer->SetClickableThreshold(1);
    layer->SetLeft((i % 25) * 32);
    layer->SetTop((i / 25) * 30);
    if (handlers) {
      layer->SetOnClick([&fired] { ++fired; });
      layer->SetOnRollover([&fired] { ++fired; });
      layer->SetOnRollout([&fired] { ++fired; });
    }
    char name[16];
    std::snprintf(name, sizeof name, "l%03d", i);
    root->SetChild(name, std::make_shared<CKelLayer>(std::shared_ptr<ILayer>(layer)));
  }
  root->Flip();
  return root;
}

// Seconds per frame of `frames` update passes with a moving pointer.
double Frames(CKelLayer& root, int frames, int& step) {
  const auto start = std::chrono::steady_clock::now();
  for (int f = 0; f < frames; ++f, ++step) {
    CLayerEvents::SetPointer({(step * 7) % 800, (step * 3) % 600, step % 30 == 0, false});
    root.Update(CMatrix2D(), 255.0f);
    CLayerEvents::RunPosted();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / frames;
}

void BM_LayerEventsPerFrame(benchmark::State& state) {
  int fired = 0, step = 0;
  auto withHandlers = MakeTree(true, fired);
  auto plain = MakeTree(false, fired);
  double events = 0, baseline = 0;
  int rounds = 0;
  for (auto _ : state) {
    events += Frames(*withHandlers, 60, step);
    baseline += Frames(*plain, 60, step);
    ++rounds;
  }
  benchmark::DoNotOptimize(fired);
  events /= rounds;
  baseline /= rounds;
  state.counters["ms_per_frame"] = events * 1000.0;
  state.counters["share_of_frame_period"] = events * 60.0;
  state.counters["target_share"] = 0.05;
  state.counters["ratio_to_plain_update"] = baseline > 0 ? events / baseline : 0;
}
BENCHMARK(BM_LayerEventsPerFrame)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace virelle
