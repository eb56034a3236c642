// An idle frame (a click wait, nothing changing on screen) in a windowed,
// software-rendered run at 1280x720: the process CPU time over 600 frames against
// the wall time of the same frames. The target is at most 5% of the frame period.
// It needs a display at least 1280x720: run it under
// xvfb-run -a -s "-screen 0 1920x1080x24" when there is none.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/Startup.h"

namespace {

double ProcessCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void BM_IdleFrameWindowedSoftware(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path game = fs::temp_directory_path() / "virelle-bench-idle";
  fs::create_directories(game);
  std::ofstream(game / "system.ini") << "[WINDOW]\r\nWIDTH=1280\r\nHEIGHT=720\r\n";
  std::ofstream(game / "main.iet") << "*start\r\n@\r\n";
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    state.SkipWithError("needs a display: run under xvfb-run -a -s \"-screen 0 1920x1080x24\"");
    return;
  }
  const fs::path cwd = fs::current_path();
  // Start-up and shut-down cost the same in both runs: their difference is 600 idle frames.
  auto run = [&](const char* frames, double& cpu, double& wall) {
    const double cpu0 = ProcessCpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    int status = virelle::RunVirelle({game.string(), "-fsr", "-frames", frames});
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    cpu = ProcessCpuSeconds() - cpu0;
    fs::current_path(cwd);
    return status == 0;
  };
  for (auto _ : state) {
    double cpuShort = 0, wallShort = 0, cpuLong = 0, wallLong = 0;
    if (!run("60", cpuShort, wallShort) || !run("660", cpuLong, wallLong)) {
      state.SkipWithError("the engine did not run");
      break;
    }
    const double cpu = cpuLong - cpuShort, wall = wallLong - wallShort;
    state.counters["cpu_per_idle_frame_ms"] = cpu * 1000.0 / 600.0;
    state.counters["cpu_share_of_frame_period"] = cpu / wall;
    state.counters["target_share"] = 0.05;
  }
  fs::remove_all(game);
}
BENCHMARK(BM_IdleFrameWindowedSoftware)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
