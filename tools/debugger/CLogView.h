#pragma once
// What virelle-debugger does with the engine's messages: each carries log lines
// (ending in a line feed) and a zero byte; a line may be cut over two messages
// when it did not fit the block. Lines are shown filtered, coloured by level on
// a terminal, and optionally appended to a file.
#include <cstdint>
#include <cstdio>
#include <optional>
// GCC 12 with sanitizers at -O1 warns of uninitialised members deep inside
// <regex> (a false positive); the warning stays on everywhere else.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#else
#include <regex>
#endif
#include <string>
#include <string_view>

namespace virelle {

// The channel carries text only, so a line's level is read from its form:
// "[...]" after the file(line) prefix and "[Lua]" lines are errors (1), the
// engine's two text warnings are 2, "debugprint" output is 0 (it passes every
// filter), and so is Lua's print ("Lua: "); other lines are the trace of
// executed blocks and the surface cache reports (3).
int GuessLogLevel(std::string_view line);

class CLogView {
 public:
  struct SOptions {
    int level = 3;
    std::optional<std::regex> grep;
    bool colour = false;
  };

  CLogView(SOptions options, std::FILE* out, std::FILE* copy) : m_options(std::move(options)), m_out(out), m_copy(copy) {}

  // One message's payload (`count` bytes, which the sender says; the text ends at the first zero byte).
  void Feed(const std::uint8_t* data, std::size_t count);
  // Shows a line left without its line feed (at exit).
  void Flush();

 private:
  void Show(std::string_view line);

  SOptions m_options;
  std::FILE* m_out;
  std::FILE* m_copy;
  std::string m_partial;
};

}  // namespace virelle
