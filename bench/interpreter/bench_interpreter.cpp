// Interpreter throughput in skip mode over a tag-only scenario (var, if, loop).
// "blocks_per_s" is the absolute rate (target: at least 1,000,000 on one core);
// "vs_lookup" is the time of one block over the time of one hash-map lookup of a
// variable, both measured in this run.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <unordered_map>

#include "interpreter/CMainScript.h"
#include "interpreter/ScriptReader.h"
#include "system/CDynamicVariables.h"

namespace {

const char* const kScenario =
    "*top\n"
    "[var name=i data=0]\n"
    "[loop estimate=\"i<1000\"]\n"
    "[var name=i data=\"$i+1\"]\n"
    "[if estimate=\"i%2==0 && flag==0\"]\n"
    "[var name=even data=$i]\n"
    "[else]\n"
    "[var name=odd data=$i]\n"
    "[/if]\n"
    "[/loop]\n"
    "@\n"
    "[jump label=top]\n";

double LookupSeconds() {
  std::unordered_map<std::string, int> map;
  for (int i = 0; i < 200; ++i) map["variable" + std::to_string(i)] = i;
  const std::string key = "variable123";
  const int repeats = 10'000'000;
  long sum = 0;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < repeats; ++i) {
    auto it = map.find(key);
    sum += it->second;
    benchmark::DoNotOptimize(sum);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / repeats;
}

void BM_SkipModeTagScenario(benchmark::State& state) {
  // The click wait writes the persistent files: into a folder of the run's own.
  std::error_code error;
  const std::filesystem::path saves =
      std::filesystem::temp_directory_path() / ("virelle-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(saves, error);
  struct Remove {
    std::filesystem::path path;
    ~Remove() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  } remove{saves};
  virelle::CDynamicVariables::GetInstance().SetString("SaveDataPath", saves.string());
  virelle::CDynamicVariables::GetInstance().SetString("ini.Boot", "main.iet");
  std::map<std::string, std::string> files{{"main.iet", kScenario}};
  virelle::CMainScript script(nullptr, [&](const std::string& name, int charset, virelle::CScriptBlockArray& blocks) {
    auto it = files.find(name);
    if (it == files.end()) return true;
    blocks = virelle::ParseScriptText(it->second, charset);
    return false;
  });
  if (script.Boot(false)) {
    state.SkipWithError("boot failed");
    return;
  }
  std::uint32_t now = 0;
  // Two warm-up passes mark every block as read (the first reading stops skipping).
  for (int pass = 0; pass < 2; ++pass) {
    script.Step(now += 16);
    script.SetCommandSkip(true, true);
  }
  const double lookup = LookupSeconds();
  std::uint64_t before = script.ExecutedBlocks();
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) script.Step(now += 16);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double blocks = double(script.ExecutedBlocks() - before);
  if (!script.CommandSkip()) state.SkipWithError("left skip mode");
  state.counters["blocks_per_s"] = blocks / seconds;
  state.counters["vs_lookup"] = (seconds / blocks) / lookup;
}
BENCHMARK(BM_SkipModeTagScenario)->Unit(benchmark::kMillisecond);

}  // namespace
