// Writing and reading back a record of 10,000 mixed fields against copying the same
// bytes through the chunk list and back (limit 3x).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "BenchRatio.h"
#include "file/CBinaryStream.h"
#include "save/CSerializer.h"

using namespace virelle;

namespace {

// 10000 fields are written as 2500 groups of four (number, text, flag, real), so each vector below
// holds kFields / 4 = 2500 values.
constexpr std::uint32_t kFields = 10000;

struct CMixed {
  std::vector<std::int32_t> numbers;
  std::vector<std::string> texts;
  std::vector<std::uint8_t> flags;
  std::vector<float> reals;
  CMixed() {
    for (std::uint32_t i = 0; i < kFields / 4; ++i) {
      // The product wraps modulo 2^32 before the cast, so the numbers spread over the whole int32
      // range, negatives included.
      numbers.push_back(static_cast<std::int32_t>(i * 2654435761u));
      texts.push_back("value " + std::to_string(i));
      flags.push_back(static_cast<std::uint8_t>(i & 1));
      reals.push_back(static_cast<float>(i) * 0.5f);
    }
  }
};

// Built once, on the first call; the benchmark calls it before timing so that filling 10000 values
// is never counted.
const CMixed& Data() {
  static CMixed data;
  return data;
}

// Field ids run 1..10000 in the order number, text, flag, real, and the reader asks for the same
// ids with the same types in the same order. The checksum only gives the reads a result the
// optimiser must keep.
std::size_t SerializeRoundTrip() {
  const CMixed& d = Data();
  CSerializer writer;
  std::uint32_t field = 1;
  for (std::size_t i = 0; i < d.numbers.size(); ++i) {
    writer.Write(d.numbers[i], field++);
    writer.Write(d.texts[i], field++);
    writer.Write(d.flags[i] != 0, field++);
    writer.Write(d.reals[i], field++);
  }
  auto bytes = writer.Finish();
  CSerializer reader;
  reader.SetRecord(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  std::size_t check = 0;
  std::int32_t number = 0;
  std::string text;
  bool flag = false;
  float real = 0;
  // Four ids are consumed per pass, so this takes exactly 2500 passes only while kFields is a
  // multiple of four.
  for (field = 1; field <= kFields;) {
    reader.Read(number, field++);
    reader.Read(text, field++);
    reader.Read(flag, field++);
    reader.Read(real, field++);
    // A negative number wraps when cast to size_t; the sum is only a checksum.
    check += static_cast<std::size_t>(number) + text.size() + flag;
  }
  return check;
}

// The same value bytes written into a chunked stream, flattened and copied back out.
std::size_t CopyRoundTrip() {
  const CMixed& d = Data();
  CBinaryStream stream;
  for (std::size_t i = 0; i < d.numbers.size(); ++i) {
    stream.Write(&d.numbers[i], 4);
    // Each text gets a 4-byte length prefix so the reader knows how many bytes follow; "value 12"
    // costs 4 + 8 bytes.
    const auto length = static_cast<std::uint32_t>(d.texts[i].size());
    stream.Write(&length, 4);
    stream.Write(d.texts[i].data(), length);
    stream.Write(&d.flags[i], 1);
    stream.Write(&d.reals[i], 4);
  }
  // The chunks are joined into one contiguous block, which the second stream reads from.
  const auto* block = stream.Flatten();
  CBinaryStream reader;
  reader.SetData(block->data, block->size);
  std::size_t check = 0;
  std::int32_t number = 0;
  std::uint32_t length = 0;
  std::string text;
  std::uint8_t flag = 0;
  float real = 0;
  for (std::size_t i = 0; i < d.numbers.size(); ++i) {
    reader.Read(&number, 4);
    reader.Read(&length, 4);
    // The string is resized first so that data() has room for length bytes.
    text.resize(length);
    reader.Read(text.data(), length);
    reader.Read(&flag, 1);
    reader.Read(&real, 4);
    check += static_cast<std::size_t>(number) + text.size() + flag;
  }
  return check;
}

// The timed loop measures the serializer alone; the ratio is then the median of 9 interleaved
// repetitions of 20 calls each, against the 3x limit.
void BM_RecordRoundTrip(benchmark::State& state) {
  Data();
  for (auto _ : state) benchmark::DoNotOptimize(SerializeRoundTrip());
  bench::ReportRatio(
      state, [] { benchmark::DoNotOptimize(SerializeRoundTrip()); },
      [] { benchmark::DoNotOptimize(CopyRoundTrip()); }, 3.0, 9, 20);
}
BENCHMARK(BM_RecordRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace
