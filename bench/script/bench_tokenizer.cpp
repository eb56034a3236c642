// Parsing speed of a typical scenario against a memchr scan for line feeds over the
// same bytes. The "vs_memchr" counter is the parser's speed as a fraction of the
// scan's, both measured in this run; the target is at least 0.2.
//
// The parse timed is the one the engine runs when it loads a script: CKelParser
// writing every block into a CScriptBlockArray (type, line, name and where each
// attribute lies in the kept copy of the script; they are sorted when a block is
// built). A block becomes a CScriptBlock when the interpreter first reaches it
// (label and control-flow scans read type and name without that), so building the
// blocks is not part of a parse. BM_ParseAndUnpackAll adds building every block and
// unpacking every tag's attributes, as if the whole script had been executed once.
//
// Storage freed by one parse is kept (up to a bound) for the next, as it is when the
// interpreter reloads its scripts; the very first parse of a process also pays for
// mapping fresh memory, which on some virtual machines costs several times the rest
// of the parse.
#include <benchmark/benchmark.h>

#include <ctime>
#include <cstring>
#include <string>

#include "script/CKelParser.h"

namespace {

// About 20 MB of Shift_JIS script: labels, comments, tags with three attributes,
// message text lines with inline waits, and bracketless line tags.
const std::string& Scenario() {
  static const std::string text = [] {
    const std::string kana = "\x82\xa0\x82\xa2\x82\xa4\x82\xa6\x82\xa8\x8a\xbf\x8e\x9a\x95\x5c\x83\x5b";
    std::string s;
    s.reserve(21u << 20);
    for (int i = 0; s.size() < (20u << 20); ++i) {
      s += "*scene" + std::to_string(i) + "\r\n";
      s += "; chapter " + std::to_string(i) + " setup\r\n";
      s += "[lyc id=bg" + std::to_string(i % 7) + " file=\"image/bg" + std::to_string(i % 31) + ".png\" x=0]\r\n";
      s += "[lytween id=chara from=0 to=255 msec=300 param=alpha]\r\n";
      for (int line = 0; line < 4; ++line) {
        s += "\x81\x75" + kana + kana + "\x81\x41" + kana + "\x81\x76[l]\r\n";
      }
      s += "\x81\x75" + kana + kana + "\x81\x42@\r\n";
      s += "[se id=1 file=\"sound/click.ogg\" loop=0]\r\n\r\n";
    }
    return s;
  }();
  return text;
}

std::size_t CountLineFeeds(const std::string& text) {
  std::size_t count = 0;
  const char* p = text.data();
  const char* end = p + text.size();
  while (const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
    ++count;
    p = static_cast<const char*>(lf) + 1;
  }
  return count;
}

std::size_t ParseBlocks(const std::string& text) {
  virelle::CKelParser parser(nullptr);
  parser.Parse(text);
  return parser.GetBlocks().size();
}

std::size_t ParseAndUnpackAll(const std::string& text) {
  virelle::CKelParser parser(nullptr);
  parser.Parse(text);
  std::size_t attributes = 0;
  for (const virelle::ScriptBlockPtr& block : parser.GetBlocks()) {
    for (const auto& attribute : block->attributes) attributes += attribute.second.size() != 0 ? 1 : 0;
  }
  return parser.GetBlocks().size() + attributes;
}

// The tokenizer alone: hooks that only count, no blocks built. Attributes come as
// read, as they do for the engine's parser.
class CCountingParser : public virelle::CScriptParser {
 public:
  std::size_t count = 0;
  CCountingParser() { SetAttributesAsRead(true); }

 protected:
  bool OnText(std::string_view) override { return ++count, false; }
  bool OnLabel(std::string_view) override { return ++count, false; }
  bool OnTag(std::string_view, const virelle::AttributeViews&) override { return ++count, false; }
  bool OnLineTag(std::string_view, Arguments&) override { return ++count, false; }
  bool OnError(std::string_view) override { return ++count, false; }
};

// Process CPU time per run: the machine is shared, so wall time would mostly measure
// the other processes.
template <typename F>
double SecondsPerRun(F&& run, int repeats) {
  const std::clock_t start = std::clock();
  for (int i = 0; i < repeats; ++i) benchmark::DoNotOptimize(run());
  return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC / repeats;
}

std::size_t TokenizeOnly(const std::string& text) {
  CCountingParser parser;
  parser.AddRawTag("lua");
  parser.Parse(text);
  return parser.count;
}

void BM_MemchrLineFeeds(benchmark::State& state) {
  const std::string& text = Scenario();
  for (auto _ : state) benchmark::DoNotOptimize(CountLineFeeds(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_MemchrLineFeeds)->Unit(benchmark::kMillisecond);

void BM_ParseScenario(benchmark::State& state) {
  const std::string& text = Scenario();
  std::size_t blocks = 0;
  for (auto _ : state) {
    blocks = ParseBlocks(text);
    benchmark::DoNotOptimize(blocks);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["blocks"] = static_cast<double>(blocks);
  const double scan = SecondsPerRun([&] { return CountLineFeeds(text); }, 20);
  const double parse = SecondsPerRun([&] { return ParseBlocks(text); }, 2);
  state.counters["vs_memchr"] = scan / parse;
  state.counters["tokenizer_vs_memchr"] = scan / SecondsPerRun([&] { return TokenizeOnly(text); }, 4);
}
BENCHMARK(BM_ParseScenario)->Unit(benchmark::kMillisecond);

void BM_ParseAndUnpackAll(benchmark::State& state) {
  const std::string& text = Scenario();
  for (auto _ : state) benchmark::DoNotOptimize(ParseAndUnpackAll(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  const double scan = SecondsPerRun([&] { return CountLineFeeds(text); }, 20);
  state.counters["vs_memchr"] = scan / SecondsPerRun([&] { return ParseAndUnpackAll(text); }, 2);
}
BENCHMARK(BM_ParseAndUnpackAll)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

void BM_TokenizeOnly(benchmark::State& state) {
  const std::string& text = Scenario();
  for (auto _ : state) benchmark::DoNotOptimize(TokenizeOnly(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TokenizeOnly)->Unit(benchmark::kMillisecond);

}  // namespace
