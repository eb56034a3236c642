#include "text/FreeTypeFace.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <map>

namespace virelle {
namespace {

// The library lives for the whole run: faces may be released during static
// destruction, so it is never closed.
FT_Library Library() {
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
  return static_cast<int>(v >= 0 ? (v + upem / 2) / upem : -((-v + upem / 2) / upem));
}

}  // namespace

CFreeTypeFace::~CFreeTypeFace() { Release(); }

void CFreeTypeFace::Release() {
  if (face_) FT_Done_Face(static_cast<FT_Face>(face_));
  face_ = nullptr;
  bytes_.reset();
  index_ = -1;
  size_ = 0;
}

bool CFreeTypeFace::Open(Bytes bytes, long index) {
  if (!bytes || bytes->empty()) return true;
  if (face_ && bytes_ == bytes && index_ == index) return false;
  FT_Library lib = Library();
  if (!lib) return true;
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(lib, bytes->data(), static_cast<FT_Long>(bytes->size()), index, &face) != 0) return true;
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
  req.height = static_cast<FT_Long>(size) * 64;
  if (FT_Request_Size(face, &req) != 0) return true;
  size_ = size;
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
  underlinePos = ascent_ - Scale(face->underline_position, ppem, upem);
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 && os2->yStrikeoutSize > 0) {
    strikeSize = std::max(1, Scale(os2->yStrikeoutSize, ppem, upem));
    strikePos = ascent_ - Scale(os2->yStrikeoutPosition, ppem, upem);
  } else {
    strikeSize = underlineSize;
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
  auto face = static_cast<FT_Face>(face_);
  const FT_UInt index = FT_Get_Char_Index(face, ch);
  if (index == 0) return true;
  const FT_Int32 flags = FT_LOAD_NO_BITMAP | (monochrome ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
  if (FT_Load_Glyph(face, index, flags) != 0) return true;
  FT_GlyphSlot slot = face->glyph;
  if (bold_) FT_GlyphSlot_Embolden(slot);
  if (italic_) FT_GlyphSlot_Oblique(slot);
  if (FT_Render_Glyph(slot, monochrome ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0) return true;
  const FT_Bitmap& bm = slot->bitmap;
  if (bm.pitch < 0) return true;
  glyph = CGlyph{};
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
  glyph.advance = std::max(glyph.advance, glyph.xoffset + glyph.width);
  glyph.height = std::max(glyph.height, glyph.yoffset + glyph.rows);
  return false;
}

CFreeTypeFace::Bytes CFontBytesCache::Get(const std::string& key) {
  auto it = BytesCache().find(key);
  return it == BytesCache().end() ? nullptr : it->second;
}

void CFontBytesCache::Put(const std::string& key, CFreeTypeFace::Bytes bytes) { BytesCache()[key] = std::move(bytes); }

void CFontBytesCache::Clear() { BytesCache().clear(); }

}  // namespace virelle
