// A frame that logs 100 lines, sent to an attached debugger (log mode 2) versus
// printed on standard output (log mode 1, the way "-log" prints, here into
// /dev/null). Target: "ratio" (debugger / standard output) at most 1.5. The
// debugger's answer is counted on the engine's side, so the ratio is an upper bound.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "../file/BenchRatio.h"
#include "interpreter/CMainScript.h"
#include "interpreter/ScriptReader.h"
#include "network/CDebugLink.h"
#include "system/CDynamicVariables.h"

namespace {

using namespace virelle;

// Builds a looping script: the debug tag picks the log mode at level 3, then 99 var tags, a wait
// of time=1 and a jump back to the label, so every frame runs the same body again.
std::string Scenario(int mode) {
  std::string s = "[debug mode=" + std::to_string(mode) + " level=3]\n*top\n";
  for (int i = 0; i < 99; ++i) s += "[var name=v" + std::to_string(i) + " data=\"a log line of the frame\"]\n";
  s += "[wait time=1]\n[jump label=top]\n";
  return s;
}

// The debugger end of the channel: it answers every request with an empty reply (length 0), so its
// own work adds as little as possible to the timed side.
class CAnswering : public CProcessCommunication {
 public:
  using CProcessCommunication::CProcessCommunication;

 protected:
  void OnRequest(std::uint8_t*, std::uint32_t& length) override { length = 0; }
};

// One interpreter with its own file map; the loader lambda reads files through this, so an SGame
// has to stay where it was constructed.
struct SGame {
  SGame(int mode, IDebugLink* link) : files{{"main.iet", Scenario(mode)}} {
    ScriptServices services;
    services.debug = link;
    script = std::make_unique<CMainScript>(
        nullptr,
        [this](const std::string& name, int charset, CScriptBlockArray& blocks) {
          auto it = files.find(name);
          // Returning true tells the loader the file does not exist; false means the blocks were
          // filled.
          if (it == files.end()) return true;
          blocks = ParseScriptText(it->second, charset);
          return false;
        },
        services);
  }
  std::map<std::string, std::string> files;
  std::unique_ptr<CMainScript> script;
  // Starts at 1000 and grows by 16 per frame, about one 60 Hz frame each step.
  std::uint32_t now = 1000;
  void Frame() { script->Step(now += 16); }
};

void BM_DebuggerFrameVsStandardOutput(benchmark::State& state) {
  CDynamicVariables::GetInstance().SetString("SaveDataPath", "");
  CDynamicVariables::GetInstance().SetString("ini.Boot", "main.iet");
  std::FILE* devnull = std::fopen("/dev/null", "w");
  if (!devnull) {
    state.SkipWithError("no /dev/null");
    return;
  }
  // A random suffix keeps concurrent runs from sharing one channel name.
  const std::string name = "VirelleBench_" + std::to_string(std::random_device{}());
  CAnswering debugger(name, 1 << 20);
  CDebugLink link({}, name);
  SGame channel(2, &link), console(1, nullptr);
  // Boot returns true on failure; an invalid debugger end would leave the channel side with no
  // peer.
  if (channel.script->Boot(false) || console.script->Boot(false) || !debugger.IsValid()) {
    state.SkipWithError("set-up failed");
    std::fclose(devnull);
    return;
  }
  // Each line is written and flushed to /dev/null, so the console side pays for the output calls
  // without printing.
  console.script->ScriptLog().SetConsole([devnull](std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), devnull);
    std::fflush(devnull);
  });
  // Warm-up frames on both sides; Poll after each channel frame answers the requests that frame
  // sent.
  for (int i = 0; i < 4; ++i) {
    channel.Frame();
    debugger.Poll();
    console.Frame();
  }
  for (auto _ : state) {
    bench::ReportRatio(
        state,
        [&] {
          channel.Frame();
          debugger.Poll();
        },
        [&] { console.Frame(); }, 1.5, 9, 200);
  }
  // If the link never attached, the channel frames did not really send, and the ratio would
  // compare nothing.
  if (!link.Channel() || !link.Channel()->IsValid()) state.SkipWithError("the channel was not attached");
  std::fclose(devnull);
}
BENCHMARK(BM_DebuggerFrameVsStandardOutput)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
