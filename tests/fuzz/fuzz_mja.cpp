// Plays arbitrary bytes as an .mja movie to its end, looping once past it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "file/CMemoryFile.h"
#include "graphics/CMja.h"
#include "graphics/CSurface.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (bool loop : {false, true}) {
    auto file = std::make_unique<virelle::CMemoryFile>(std::string(reinterpret_cast<const char*>(data), size));
    virelle::CMja movie;
    if (movie.Open(std::make_shared<virelle::CSurface>(), std::move(file), loop)) continue;
    // Steps of 70 ms reach every frame of a slow movie and skip through a fast one.
    std::uint32_t now = 1000;
    for (int step = 0; step < 400 && !movie.IsStopped(); ++step, now += 70) movie.AdvanceTo(now);
  }
  return 0;
}
