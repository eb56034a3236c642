/*
 * Builds a whole .rft file in memory. It first checks the options and sizes the face, then writes
 * the tag and a zeroed index. It walks every code of the version's ranges, renders each through
 * CFreeTypeFace into a PNG appended after the index, and records that PNG's offset and length in
 * the code's entry. In rft3 the code-0 entry holds an INI header built from the face's line
 * metrics instead. Codes filtered out by `only`, without a glyph, or failing to render or encode
 * keep an all-zero entry.
 */
#include "text/RftWriter.h"

#include "graphics/CPng.h"
#include "graphics/CSurface.h"
#include "text/CharCode.h"

namespace virelle {
namespace {

// Stores a value little-endian at byte `at`.
void PutInt32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The glyph cell as an image: coverage (format 0) or white with alpha (format 2).
bool GlyphImage(const CGlyph& glyph, bool colour, CSurface& image) {
  // The image is the glyph's cell, `advance` wide and `height` tall. True means an empty cell or a
  // failed Create, and the caller then skips the code.
  if (glyph.advance < 1 || glyph.height < 1) return true;
  if (image.Create(glyph.advance, glyph.height, colour ? PIXELFORMAT_A8R8G8B8 : PIXELFORMAT_A8, 0)) return true;
  image.Clear();
  // Colour images are white with alpha 0, and then each pixel's byte 3 takes the coverage.
  if (colour) image.Fill(0x00FFFFFF);
  for (int row = 0; row < glyph.rows && glyph.bitmap; ++row) {
    const int y = glyph.yoffset + row;
    // Bitmap rows and columns that fall past the cell's bottom or right edge are dropped.
    if (y >= glyph.height) break;
    std::uint8_t* dst = image.GetLine(y);
    const std::uint8_t* src = glyph.bitmap + static_cast<std::ptrdiff_t>(row) * glyph.pitch;
    for (int col = 0; col < glyph.width; ++col) {
      const int x = glyph.xoffset + col;
      if (x >= glyph.advance) break;
      if (colour) dst[4 * x + 3] = src[col];
      else dst[x] = src[col];
    }
  }
  return false;
}

}  // namespace

bool WriteRft(CFreeTypeFace& face, const RftWriteOptions& options, std::vector<std::uint8_t>& out,
              std::string& error) {
  // Unknown versions have no ranges, so the empty check catches them as well.
  if (options.version == RFT_UNKNOWN || RftRanges(options.version, false).empty()) {
    error = "unknown version";
    return true;
  }
  if (options.utf8 && options.version != RFT3) {
    error = "UTF-8 codes need rft3";
    return true;
  }
  // The size has to lie between 1 and 255, and the face must accept it.
  if (options.size < 1 || options.size > 255 || face.SetCellHeight(options.size)) {
    error = "cannot size the font";
    return true;
  }
  // Only rft2 stores colour images.
  const bool colour = options.version == RFT2;
  const int kind = options.utf8 ? CHARSET_UTF8 : CHARSET_SJIS;
  const std::uint32_t count = RftEntryCount(options.version, options.utf8);
  // The index is zero-filled up front. An entry left at zero marks a code without glyph data.
  out.assign(4 + 8 * static_cast<std::size_t>(count), 0);
  const char* tag = RftTag(options.version);
  std::copy(tag, tag + 4, out.begin());

  std::uint32_t index = 0;
  CPng png;
  CSurface image;
  std::vector<std::uint8_t> encoded;
  for (const RftRange& range : RftRanges(options.version, options.utf8)) {
    // `index` advances for every code, skipped ones included, so each entry's place matches
    // RftEntryPosition.
    for (std::uint32_t code = range.first; code <= range.last; ++code, ++index) {
      const std::size_t entry = 4 + 8 * static_cast<std::size_t>(index);
      if (options.version == RFT3 && code == 0) {
        int us = 0, up = 0, ss = 0, sp = 0;
        face.GetLineMetrics(us, up, ss, sp);
        const std::string header = "[FONT]\r\nCHARSET=" + std::string(options.utf8 ? "UTF-8" : "SHIFT_JIS") +
                                   "\r\nSTRIKEOUT_SIZE=" + std::to_string(ss) + "\r\nSTRIKEOUT_POSITION=" +
                                   std::to_string(sp) + "\r\nUNDERSCORE_SIZE=" + std::to_string(us) +
                                   "\r\nUNDERSCORE_POSITION=" + std::to_string(up) + "\r\nCOLOR_32=0\r\n";
        PutInt32(out, entry, static_cast<std::uint32_t>(out.size()));
        PutInt32(out, entry + 4, static_cast<std::uint32_t>(header.size()));
        out.insert(out.end(), header.begin(), header.end());
        continue;
      }
      if (!options.only.empty() && !options.only.count(code)) continue;
      const std::uint32_t ch = CodeToUnicode(code, kind);
      CGlyph glyph;
      // Codes that map to 0 or into the surrogate range 0xD800 to 0xDFFF are skipped.
      if (ch == 0 || (ch >= 0xD800 && ch <= 0xDFFF) || face.Render(ch, false, glyph)) continue;
      if (GlyphImage(glyph, colour, image) || png.Save(image, encoded, 9)) continue;
      // Stops before any offset or length could exceed 0x7FFFFFFF.
      if (out.size() + encoded.size() > 0x7FFFFFFF) {
        error = "file too large";
        return true;
      }
      PutInt32(out, entry, static_cast<std::uint32_t>(out.size()));
      PutInt32(out, entry + 4, static_cast<std::uint32_t>(encoded.size()));
      out.insert(out.end(), encoded.begin(), encoded.end());
    }
  }
  return false;
}

}  // namespace virelle
