// virelle-debugger [--level N] [--grep REGEX] [--output FILE] [--size BYTES]
// The debugger end of the engine's log channel: creates the shared block and
// its two signals under "Virelle_Debug", shows every message's log lines as
// they arrive and answers each with an empty reply. Games may come and go; the
// objects are removed when the program ends (also on Ctrl+C).
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "CLogView.h"
#include "network/CDebugLink.h"
#include "network/CProcessCommunication.h"
#include "platform/posix/PosixTerminal.h"

using namespace virelle;

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnStopSignal(int) { g_stop = 1; }

int Usage() {
  std::fprintf(stderr,
               "usage: virelle-debugger [--level N] [--grep REGEX] [--output FILE] [--size BYTES]\n"
               "  --level N      show lines up to level N (1 errors, 2 warnings, 3 every block; default 3)\n"
               "  --grep REGEX   show only lines that match REGEX (ECMAScript syntax)\n"
               "  --output FILE  also append the lines shown to FILE\n"
               "  --size BYTES   the shared block's size (default 1048576)\n");
  return 2;
}

class CDebugger : public CProcessCommunication {
 public:
  CDebugger(std::size_t size, CLogView& view) : CProcessCommunication(CDebugLink::kChannelName, size), m_view(view) {}

 protected:
  void OnRequest(std::uint8_t* data, std::uint32_t& length) override {
    m_view.Feed(data, length);
    length = 0;  // the engine reads no reply
  }

 private:
  CLogView& m_view;
};

bool ParseCount(const char* text, long long low, long long high, long long& out) {
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(text, &end, 10);
  if (errno || end == text || *end || v < low || v > high) return false;
  out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  CLogView::SOptions options;
  long long size = 1 << 20;
  const char* outputName = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    long long n = 0;
    if ((arg == "--level" || arg == "-level") && hasValue && ParseCount(argv[i + 1], 0, 1000, n)) {
      options.level = int(n);
      ++i;
    } else if ((arg == "--size" || arg == "-size") && hasValue && ParseCount(argv[i + 1], 64, 1LL << 30, n)) {
      size = n;
      ++i;
    } else if ((arg == "--grep" || arg == "-grep") && hasValue) {
      try {
        options.grep.emplace(argv[++i], std::regex::ECMAScript);
      } catch (const std::regex_error& e) {
        std::fprintf(stderr, "virelle-debugger: bad --grep expression: %s\n", e.what());
        return 2;
      }
    } else if ((arg == "--output" || arg == "-output") && hasValue) {
      outputName = argv[++i];
    } else {
      return Usage();
    }
  }

  std::FILE* copy = nullptr;
  if (outputName && !(copy = std::fopen(outputName, "a"))) {
    std::fprintf(stderr, "virelle-debugger: cannot open %s: %s\n", outputName, std::strerror(errno));
    return 1;
  }
  options.colour = IsTerminal(stdout) && !std::getenv("NO_COLOR");
  CLogView view(std::move(options), stdout, copy);

  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
  std::signal(SIGHUP, OnStopSignal);
  int status = 0;
  {
    CDebugger debugger(std::size_t(size), view);
    if (!debugger.IsValid()) {
      std::fprintf(stderr, "virelle-debugger: cannot create the shared objects of \"%s\"\n", CDebugLink::kChannelName);
      status = 1;
    } else {
      std::fprintf(stderr, "virelle-debugger: waiting for games (block of %lld bytes); Ctrl+C ends\n", size);
      while (!g_stop) debugger.Wait(200);
    }
  }  // the objects are removed here
  view.Flush();
  if (copy) std::fclose(copy);
  return status;
}
