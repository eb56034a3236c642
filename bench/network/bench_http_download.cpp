// Downloading 100 MB from a loopback server through "httpget" with "filename":
// the engine's CPU time (process user + system) against curl's for the same
// download, in the same run. The engine side runs a real interpreter whose
// frames are stepped with a 1 ms pause between them, so one receive happens per
// frame as in the game; CPU, not wall time, is compared. Target: ratio <= 2.
// Needs python3 (the server) and curl.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "input/CInput.h"
#include "input/IKeyStateSource.h"
#include "interpreter/CMainScript.h"
#include "interpreter/ScriptReader.h"
#include "network/NetworkTags.h"
#include "variable/CKelVariables.h"

namespace {

namespace fs = std::filesystem;
// Both downloads and every size check compare against exactly this many bytes.
constexpr long long kBytes = 100'000'000;

// An input source with no keys down, always in the foreground and a 1 x 1 client area, so CInput
// can be built without a window.
struct NoKeys : virelle::IKeyStateSource {
  bool IsKeyDown(int) override { return false; }
  bool IsForeground() override { return true; }
  bool AreButtonsSwapped() override { return false; }
  void GetCursor(int& x, int& y) override { x = y = 0; }
  void GetClientSize(int& w, int& h) override { w = h = 1; }
};

// User plus system CPU of this process; seconds and microseconds are summed apart, e.g. 1 s 600000
// us + 2 s 500000 us gives 3 + 1.1 = 4.1 s.
double SelfCpu() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Counts only children that have been waited for: curl, run through std::system, counts once it
// returns, while the server is not waited for until the end.
double ChildrenCpu() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The engine's download: true on success.
bool EngineDownload(const std::string& url, const fs::path& file) {
  NoKeys keys;
  virelle::CInput input(&keys);
  // A one-tag script; the download's status lands in t.code, which stays 0 until it finishes.
  std::string script = "[httpget url=\"" + url + "\" filename=\"" + file.string() + "\" varname_code=\"t.code\"]\r\n";
  virelle::CMainScript interpreter(&input, [&](const std::string& name, int charset, virelle::CScriptBlockArray& blocks) {
    if (name != "main.iet") return true;
    blocks = virelle::ParseScriptText(script, charset);
    return false;
  });
  auto http = virelle::RegisterNetworkTags(interpreter);
  interpreter.Services().http = http.get();
  if (interpreter.Boot(false)) return false;
  std::uint32_t now = 1000;
  // At most 2,000,000 frames; the loop stops once t.code is nonzero, and the 1 ms pause leaves one
  // receive per frame.
  for (int frame = 0; frame < 2'000'000; ++frame) {
    interpreter.Step(now += 16);
    if (interpreter.Variables().GetInt("t.code") != 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Success needs status 200 and a file of exactly kBytes.
  return interpreter.Variables().GetInt("t.code") == 200 && fs::file_size(file) == kBytes;
}

void BM_HttpDownloadVsCurl(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("virelle-bench-http-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path portFile = dir / "port";
  const std::string server = std::string(VIRELLE_SOURCE_DIR) + "/tests/e2e/net/testserver.py";
  // The child becomes the server; if exec fails it exits with 127 and never writes the port file.
  pid_t pid = ::fork();
  if (pid == 0) {
    ::execlp("python3", "python3", server.c_str(), "--port-file", portFile.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::string port;
  // Polls the port file every 25 ms, up to 400 times (about 10 s); a port that is still empty
  // means the server did not start.
  for (int i = 0; i < 400 && port.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    std::ifstream(portFile) >> port;
  }
  const std::string url = "http://127.0.0.1:" + port + "/big?n=" + std::to_string(kBytes);
  for (auto _ : state) {
    if (port.empty()) {
      state.SkipWithError("the python3 test server did not start");
      break;
    }
    std::vector<double> engine, curl;
    // Three rounds, engine first, then curl; a failed download ends the rounds.
    for (int r = 0; r < 3; ++r) {
      double c0 = SelfCpu();
      bool ok = EngineDownload(url, dir / "engine.bin");
      engine.push_back(SelfCpu() - c0);
      double k0 = ChildrenCpu();
      std::string command = "curl -s -o '" + (dir / "curl.bin").string() + "' '" + url + "'";
      ok = std::system(command.c_str()) == 0 && ok && fs::file_size(dir / "curl.bin") == kBytes;
      curl.push_back(ChildrenCpu() - k0);
      if (!ok) {
        state.SkipWithError("a download failed (is curl installed?)");
        break;
      }
    }
    if (engine.size() != curl.size() || engine.empty()) break;
    std::sort(engine.begin(), engine.end());
    std::sort(curl.begin(), curl.end());
    // The median of the sorted times: with three rounds, index 1.
    double e = engine[engine.size() / 2], c = curl[curl.size() / 2];
    state.counters["engine_cpu_s"] = e;
    state.counters["curl_cpu_s"] = c;
    // The ratio reads 0 when curl's CPU time measured zero.
    state.counters["ratio"] = c > 0 ? e / c : 0;
    state.counters["limit"] = 2.0;
  }
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  // Removes the server's port file and both downloads.
  fs::remove_all(dir);
}
// One iteration, since each one already runs three full downloads per side.
BENCHMARK(BM_HttpDownloadVsCurl)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
