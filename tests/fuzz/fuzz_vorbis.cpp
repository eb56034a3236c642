// Opens arbitrary bytes as an Ogg Vorbis stream and decodes it to the end through
// the converter (garbage pages, holes, changing chained streams).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "file/CMemoryFile.h"
#include "sound/CPcmConverter.h"
#include "sound/CVorbis.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  virelle::CVorbis vorbis(nullptr);
  auto file = std::make_unique<virelle::CMemoryFile>(std::string(reinterpret_cast<const char*>(data), size));
  if (vorbis.OpenFile(std::move(file))) return 0;
  virelle::CPcmConverter converter(vorbis.GetSamplesPerSecond(), vorbis.GetBitsPerSample(), vorbis.GetChannels());
  std::vector<std::int16_t> out;
  std::vector<unsigned char> buffer(16384);
  // A small stream may decode to much more than its size; a bound keeps runs short.
  for (int reads = 0; reads < 4096; ++reads) {
    const int got = vorbis.Read(buffer.data(), std::uint32_t(buffer.size()));
    if (got <= 0) break;
    out.clear();
    converter.Convert(buffer.data(), std::size_t(got), out);
  }
  vorbis.Rewind();
  vorbis.Read(buffer.data(), std::uint32_t(buffer.size()));
  return 0;
}
