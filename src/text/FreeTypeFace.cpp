/*
 * Wraps FreeType for the font renderer: a library handle, a face opened from font bytes in memory,
 * sizing by cell height, and rendering one glyph into a CGlyph. Open must succeed before
 * SetCellHeight, and both must succeed before Render, RenderVertical or GetLineMetrics; otherwise
 * those return early. The bool methods return true on failure and false on success.
 * HasVerticalLayout opens a font file only to look for vertical metrics or a GSUB vert/vrt2
 * feature. CFontBytesCache keeps font bytes in one process-wide map by key.
 */
#include "text/FreeTypeFace.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <cstring>
#include <map>

namespace virelle {
namespace {

// The library lives for the whole run: faces may be released during static
// destruction, so it is never closed.
FT_Library Library() {
  // Initialised once on the first call; a failed init is kept as null, and every later caller sees
  // that null.
  static FT_Library library = [] {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) return static_cast<FT_Library>(nullptr);
    return lib;
  }();
  return library;
}

std::map<std::string, CFreeTypeFace::Bytes>& BytesCache() {
  static std::map<std::string, CFreeTypeFace::Bytes> cache;
  return cache;
}

int Scale(long units, int ppem, int upem) {
  if (upem <= 0) return 0;
  const long v = units * ppem;
  // Rounds to nearest with halves away from zero; e.g. 1638 units at 16 ppem and 2048 upem gives
  // 26208, then 27232 / 2048 = 13.
  return static_cast<int>(v >= 0 ? (v + upem / 2) / upem : -((-v + upem / 2) / upem));
}

std::uint32_t Big16(const std::uint8_t* p) { return std::uint32_t(p[0]) << 8 | p[1]; }

// Reads `count` bytes at `offset` of the face's GSUB table; false when the table is
// absent or shorter.
bool ReadGsub(FT_Face face, std::uint32_t offset, std::uint8_t* out, std::uint32_t count) {
  FT_ULong length = count;
  return FT_Load_Sfnt_Table(face, TTAG_GSUB, offset, out, &length) == 0 && length == count;
}

bool HasVerticalSubstitution(FT_Face face) {
  std::uint8_t header[10];
  if (!ReadGsub(face, 0, header, sizeof header)) return false;
  // Bytes 6 and 7 of the GSUB header hold the FeatureList offset from the table start; 0 means
  // there are no features.
  const std::uint32_t featureList = Big16(header + 6);
  std::uint8_t countBytes[2];
  if (featureList == 0 || !ReadGsub(face, featureList, countBytes, 2)) return false;
  // A feature record: tag (4 bytes) and the feature's offset (2 bytes).
  const std::uint32_t size = Big16(countBytes) * 6;
  if (size == 0) return false;
  auto records = std::make_unique<std::uint8_t[]>(size);
  if (!ReadGsub(face, featureList + 2, records.get(), size)) return false;
  // Only the four tag bytes of each record are compared; the feature offsets are not followed.
  for (std::uint32_t i = 0; i < size; i += 6)
    if (std::memcmp(&records[i], "vert", 4) == 0 || std::memcmp(&records[i], "vrt2", 4) == 0) return true;
  return false;
}

}  // namespace

bool HasVerticalLayout(const std::string& path, long index) {
  FT_Library lib = Library();
  FT_Face face = nullptr;
  if (!lib || FT_New_Face(lib, path.c_str(), index, &face) != 0) return false;
  // FT_HAS_VERTICAL covers vertical metrics; the GSUB scan covers fonts that only substitute
  // vertical glyph forms.
  const bool vertical = FT_HAS_VERTICAL(face) || HasVerticalSubstitution(face);
  FT_Done_Face(face);
  return vertical;
}

CFreeTypeFace::~CFreeTypeFace() { Release(); }

void CFreeTypeFace::Release() {
  if (face_) FT_Done_Face(static_cast<FT_Face>(face_));
  face_ = nullptr;
  vertical_.reset();
  bytes_.reset();
  index_ = -1;
  size_ = 0;
}

bool CFreeTypeFace::Open(Bytes bytes, long index) {
  // Null or empty bytes count as failure and leave any open face as it was.
  if (!bytes || bytes->empty()) return true;
  // Reopening the same bytes and index succeeds without work, keeping size_ and the vertical
  // alternates.
  if (face_ && bytes_ == bytes && index_ == index) return false;
  FT_Library lib = Library();
  if (!lib) return true;
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(lib, bytes->data(), static_cast<FT_Long>(bytes->size()), index, &face) != 0) return true;
  // Release runs only after the new face has opened, so a failed open keeps the old face. Release
  // also zeroes size_, so SetCellHeight must run again. FreeType reads a memory face from the
  // caller's buffer, so bytes_ holds that buffer for the face's life.
  Release();
  face_ = face;
  bytes_ = std::move(bytes);
  index_ = index;
  return false;
}

bool CFreeTypeFace::SetCellHeight(int size) {
  if (!face_ || size <= 0) return true;
  if (size == size_) return false;
  auto face = static_cast<FT_Face>(face_);
  FT_Size_RequestRec req{};
  req.type = FT_SIZE_REQUEST_TYPE_CELL;
  req.width = 0;
  // Sizes are in 26.6 fixed point, hence ×64; a width of 0 makes FreeType scale horizontally like
  // the height.
  req.height = static_cast<FT_Long>(size) * 64;
  if (FT_Request_Size(face, &req) != 0) return true;
  size_ = size;
  // ascent_ is the ascender in pixels at this size. Metrics and glyph placement use it as the
  // baseline's distance from the cell top.
  ascent_ = Scale(face->ascender, face->size->metrics.y_ppem, face->units_per_EM);
  return false;
}

void CFreeTypeFace::GetLineMetrics(int& underlineSize, int& underlinePos, int& strikeSize, int& strikePos) const {
  underlineSize = underlinePos = strikeSize = strikePos = 0;
  if (!face_ || size_ == 0) return;
  auto face = static_cast<FT_Face>(face_);
  const int ppem = face->size->metrics.y_ppem;
  const int upem = face->units_per_EM;
  underlineSize = std::max(1, Scale(face->underline_thickness, ppem, upem));
  // FreeType's underline_position is measured up from the baseline and is usually negative; e.g.
  // ascent 13 and position -2 give row 15 from the cell top.
  underlinePos = ascent_ - Scale(face->underline_position, ppem, upem);
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 && os2->yStrikeoutSize > 0) {
    strikeSize = std::max(1, Scale(os2->yStrikeoutSize, ppem, upem));
    strikePos = ascent_ - Scale(os2->yStrikeoutPosition, ppem, upem);
  } else {
    strikeSize = underlineSize;
    // Without OS/2 strikeout data, the line sits a third of the ascent above the baseline; e.g.
    // ascent 12 gives row 8.
    strikePos = ascent_ - ascent_ / 3;
  }
  underlinePos = std::clamp(underlinePos, 0, size_ - 1);
  strikePos = std::clamp(strikePos, 0, size_ - 1);
}

bool CFreeTypeFace::HasChar(std::uint32_t ch) const {
  return face_ && FT_Get_Char_Index(static_cast<FT_Face>(face_), ch) != 0;
}

bool CFreeTypeFace::Render(std::uint32_t ch, bool monochrome, CGlyph& glyph) {
  if (!face_ || size_ == 0) return true;
  return RenderIndex(FT_Get_Char_Index(static_cast<FT_Face>(face_), ch), monochrome, glyph);
}

bool CFreeTypeFace::RenderVertical(std::uint32_t ch, bool monochrome, CGlyph& glyph) {
  if (!face_ || size_ == 0) return true;
  if (!vertical_) vertical_ = std::make_unique<CVerticalAlternates>(bytes_->data(), bytes_->size(), index_);
  return RenderIndex(vertical_->GlyphFor(ch), monochrome, glyph);
}

bool CFreeTypeFace::RenderIndex(std::uint32_t index, bool monochrome, CGlyph& glyph) {
  auto face = static_cast<FT_Face>(face_);
  // Index 0 is the missing glyph, so a character the face lacks fails here instead of drawing a
  // placeholder.
  if (index == 0 || index >= static_cast<std::uint32_t>(face->num_glyphs)) return true;
  // Embedded bitmaps are skipped, so emboldening and obliquing work on outlines.
  const FT_Int32 flags = FT_LOAD_NO_BITMAP | (monochrome ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
  if (FT_Load_Glyph(face, index, flags) != 0) return true;
  FT_GlyphSlot slot = face->glyph;
  if (bold_) FT_GlyphSlot_Embolden(slot);
  if (italic_) FT_GlyphSlot_Oblique(slot);
  if (FT_Render_Glyph(slot, monochrome ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0) return true;
  const FT_Bitmap& bm = slot->bitmap;
  // A negative pitch is a bottom-up bitmap, which is refused.
  if (bm.pitch < 0) return true;
  glyph = CGlyph{};
  // The buffer belongs to FreeType's glyph slot and stays valid only until the next glyph load on
  // this face.
  glyph.bitmap = bm.rows > 0 && bm.width > 0 ? bm.buffer : nullptr;
  glyph.width = glyph.bitmap ? static_cast<int>(bm.width) : 0;
  glyph.rows = glyph.bitmap ? static_cast<int>(bm.rows) : 0;
  glyph.pitch = bm.pitch;
  glyph.bytesPerPixel = 1;
  glyph.monochrome = bm.pixel_mode == FT_PIXEL_MODE_MONO;
  glyph.advance = static_cast<int>(slot->advance.x >> 6);
  glyph.height = size_;
  glyph.xoffset = std::max(0, slot->bitmap_left);
  glyph.yoffset = std::max(0, ascent_ - slot->bitmap_top);
  // Offsets are clamped at 0, and advance and height grow to cover the bitmap, so the bitmap lies
  // inside the box the caller lays out.
  glyph.advance = std::max(glyph.advance, glyph.xoffset + glyph.width);
  glyph.height = std::max(glyph.height, glyph.yoffset + glyph.rows);
  return false;
}

CFreeTypeFace::Bytes CFontBytesCache::Get(const std::string& key) {
  // The map is a function-local static, built on first use and the same for every CFontBytesCache;
  // an unknown key yields null.
  auto it = BytesCache().find(key);
  return it == BytesCache().end() ? nullptr : it->second;
}

void CFontBytesCache::Put(const std::string& key, CFreeTypeFace::Bytes bytes) { BytesCache()[key] = std::move(bytes); }

void CFontBytesCache::Clear() { BytesCache().clear(); }

}  // namespace virelle
