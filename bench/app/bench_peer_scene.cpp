// Start-up, memory and idle cost on the peer scene (a 1280x720 background, two
// sprites, a message window, two Japanese lines and a click wait), against
// ONScripter on the same picture in the same run. The windowed figures come from
// the side-by-side script in the shared "peers" folder beside the project; the
// headless ones are measured here and set against ONScripter's windowed figures.
//   first_frame  start of the process to the scene's first frame on screen (s)
//   peak_rss     peak resident memory (MiB)
//   idle_cpu     process CPU time at the click wait, in % of one core
// Counters named *_ratio are Virelle / ONScripter; the targets are in bench/README.md.
// Needs xvfb-run, ONScripter (Debian package "onscripter") and python3; runs per
// engine: VIRELLE_PEER_RUNS (default 3).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Rows = std::map<std::string, std::pair<double, double>>;

// A private copy of the peers folder. Where a checkout stored the scenes' links as
// small text files naming their target, the copy holds the targets themselves.
fs::path PeersCopy() {
  static fs::path copy;
  if (!copy.empty()) return copy;
  copy = fs::temp_directory_path() / ("virelle-bench-peers-" + std::to_string(::getpid()));
  std::error_code error;
  fs::remove_all(copy, error);
  std::atexit([] {
    std::error_code ignored;
    fs::remove_all(copy, ignored);
  });
  fs::copy(fs::path(VIRELLE_SOURCE_DIR) / ".." / "shared" / "peers", copy, fs::copy_options::recursive, error);
  if (error) return copy;
  for (const auto& entry : fs::recursive_directory_iterator(copy)) {
    fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add, error);
    if (!entry.is_regular_file() || entry.file_size() > 256) continue;
    std::ifstream in(entry.path());
    std::string target;
    std::getline(in, target);
    const fs::path linked = entry.path().parent_path() / target;
    if (target.rfind("../", 0) == 0 && fs::is_regular_file(linked))
      fs::copy_file(linked, entry.path(), fs::copy_options::overwrite_existing, error);
  }
  return copy;
}

std::string Virelle() { return (fs::path(VIRELLE_BINARY_DIR) / "virelle").string(); }

// The rows "figure  virelle  onscripter  ratio" of the script's table of medians.
Rows RunPeers(bool software, std::string& error) {
  const char* runs = std::getenv("VIRELLE_PEER_RUNS");
  const std::string command = "python3 '" + (PeersCopy() / "measure").string() + "' '" + Virelle() + "' --runs " +
                              (runs ? runs : "3") + " --only virelle,onscripter" + (software ? " --fsr" : "") +
                              " 2>&1";
  Rows rows;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    error = "cannot run the peers script";
    return rows;
  }
  char line[1024];
  std::string all;
  while (std::fgets(line, sizeof line, pipe)) {
    all += line;
    std::istringstream words(line);
    std::string name;
    double mine = 0, theirs = 0;
    if (words >> name >> mine >> theirs && name.find('_') != std::string::npos) rows[name] = {mine, theirs};
  }
  pclose(pipe);
  if (!rows.count("first_frame_s") || rows["first_frame_s"].second <= 0)
    error = "the peers script gave no figures:\n" + all.substr(all.size() > 2000 ? all.size() - 2000 : 0);
  return rows;
}

void BM_PeerSceneWindow(benchmark::State& state) {
  const bool software = state.range(0) == 1;
  Rows rows;
  std::string error;
  for (auto _ : state) rows = RunPeers(software, error);
  if (!error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (const char* name : {"first_frame_s", "peak_rss_mib", "idle_cpu_pct"}) {
    auto it = rows.find(name);
    if (it == rows.end()) continue;
    const std::string figure = std::string(name).substr(0, std::string(name).rfind('_'));
    state.counters[figure] = it->second.first;
    state.counters["onscripter_" + figure] = it->second.second;
    if (it->second.second > 0) state.counters[figure + "_ratio"] = it->second.first / it->second.second;
  }
}
BENCHMARK(BM_PeerSceneWindow)->ArgName("software")->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);

// Headless: the scene's first frame is the whole run of "-frames 1" (start-up, one
// frame, shut-down); its peak memory is the child's own.
void BM_PeerSceneHeadless(benchmark::State& state) {
  const fs::path game = PeersCopy() / "scenes" / "virelle";
  const fs::path font = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
  std::error_code ignored;
  if (!fs::exists(game / "ipag.ttf")) fs::copy_file(font, game / "ipag.ttf", ignored);
  std::string binary = Virelle();
  std::vector<double> seconds, mib;
  for (auto _ : state) {
    for (int i = 0; i < 5; ++i) {
      std::vector<std::string> args{binary, game.string(), "-headless", "-frames", "1"};
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
      pid_t pid = 0;
      const auto start = std::chrono::steady_clock::now();
      const int failed = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ);
      posix_spawn_file_actions_destroy(&actions);
      int status = 0;
      rusage usage{};
      if (failed || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        state.SkipWithError("the headless run failed");
        return;
      }
      seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      mib.push_back(double(usage.ru_maxrss) / 1024.0);
    }
  }
  std::sort(seconds.begin(), seconds.end());
  std::sort(mib.begin(), mib.end());
  const double frame = seconds[seconds.size() / 2], rss = mib[mib.size() / 2];
  std::string error;
  Rows rows = RunPeers(true, error);
  if (!error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  const double theirFrame = rows["first_frame_s"].second, theirRss = rows["peak_rss_mib"].second;
  state.counters["first_frame"] = frame;
  state.counters["peak_rss"] = rss;
  state.counters["onscripter_window_first_frame"] = theirFrame;
  state.counters["onscripter_window_peak_rss"] = theirRss;
  state.counters["first_frame_ratio"] = frame / theirFrame;
  if (theirRss > 0) state.counters["peak_rss_ratio"] = rss / theirRss;
}
BENCHMARK(BM_PeerSceneHeadless)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
