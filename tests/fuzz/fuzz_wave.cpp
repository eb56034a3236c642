// Opens arbitrary bytes as a WAVE file and plays them to the end through the
// converter; the output is bounded by the data the input holds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "file/CMemoryFile.h"
#include "sound/CPcmConverter.h"
#include "sound/CWave.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  virelle::CWave wave(nullptr);
  auto file = std::make_unique<virelle::CMemoryFile>(std::string(reinterpret_cast<const char*>(data), size));
  if (wave.OpenFile(std::move(file))) return 0;
  virelle::CPcmConverter converter(wave.GetSamplesPerSecond(), wave.GetBitsPerSample(), wave.GetChannels());
  std::vector<std::int16_t> out;
  unsigned char buffer[4096];
  std::size_t total = 0;
  for (int pass = 0; pass < 2; ++pass) {
    for (;;) {
      const int got = wave.Read(buffer, sizeof buffer);
      if (got <= 0) break;
      total += std::size_t(got);
      if (total > size) __builtin_trap();  // more data than the file holds
      out.clear();
      converter.Convert(buffer, std::size_t(got), out);
    }
    wave.Rewind();
    total = 0;
  }
  return 0;
}
