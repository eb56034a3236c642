#pragma once
// Writes pre-rendered font files: every code of a version's ranges rendered with
// FreeType into a glyph PNG (8-bit coverage, or white colour with alpha for "rft2").
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "text/FreeTypeFace.h"
#include "text/RftFormat.h"

namespace virelle {

struct RftWriteOptions {
  int version = RFT1;
  bool utf8 = false;  // "rft3" only: codes are UTF-16 units
  int size = 24;
  // When not empty, only these codes get glyph images; the others get no entry data.
  std::set<std::uint32_t> only;
};

// Renders the font and builds the whole file; true on failure with `error` set.
bool WriteRft(CFreeTypeFace& face, const RftWriteOptions& options, std::vector<std::uint8_t>& out,
              std::string& error);

}  // namespace virelle
