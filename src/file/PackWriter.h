#pragma once
// Builds the part of a pack archive that precedes the entry data: the signature and
// the index ("pf0" fixed table, or the "pf1" to "pf3" record index). The entry data
// follows the header directly, in the order of `items`, with nothing in between.
#include <cstdint>
#include <string>
#include <vector>

#include "file/PackFormat.h"

namespace virelle {

struct CPackItem {
  std::string name;  // the entry name in the engine's form ("bg\\title.png")
  std::uint32_t size = 0;
};

// `base` is the physical position the archive will start at (non-zero when it is
// appended to an executable): "pf1" to "pf3" store physical offsets, "pf0" offsets
// relative to the archive start. `archiveName` is stored in "pf2"/"pf3" entries
// (readers ignore it). Returns an empty text when the data would not fit the 32-bit
// offsets or a "pf0" name is too long (259 bytes at most).
std::string BuildPackHeader(const std::vector<CPackItem>& items, EPackFormat format, std::uint32_t base,
                            const std::string& archiveName);

}  // namespace virelle
