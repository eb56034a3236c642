/*
 * Selects a font file from the game data as a FreeType face. The file's bytes go into a shared
 * cache keyed by "data:" plus the file name, so later selections of the same file skip the read.
 * Glyph calls convert the code from the current encoding to Unicode and render it through that
 * face.
 */
#include "text/CFreeTypeFont.h"

#include "text/CharCode.h"

namespace virelle {

std::shared_ptr<const CFileBytes> ReadWholeFile(CFileFactory& files, const std::string& name) {
  if (name.empty()) return nullptr;
  std::unique_ptr<CFile> file = files.Create();
  if (!file || file->Open(name)) return nullptr;
  return CFileBytes::MapRest(*file);
}

bool CFreeTypeFont::SelectFont(const std::string& face, int /*charset*/, int size, bool /*bold*/,
                               bool /*italic*/, bool /*monochrome*/) {
  // Each failure returns true, so the font renderer moves on to its next source.
  if (!files_ || face.empty() || size <= 0) return true;
  const std::string key = "data:" + face;
  CFreeTypeFace::Bytes bytes = CFontBytesCache::Get(key);
  if (!bytes) {
    bytes = ReadWholeFile(*files_, face);
    if (!bytes) return true;
    CFontBytesCache::Put(key, bytes);
  }
  // size_ and the line metrics are set only after the face has opened and accepted the size.
  if (face_.Open(bytes, 0) || face_.SetCellHeight(size)) return true;
  size_ = static_cast<std::uint8_t>(size);
  face_.GetLineMetrics(underlineSize_, underlinePosition_, strikeoutSize_, strikeoutPosition_);
  return false;
}

bool CFreeTypeFont::GetGlyph(std::uint32_t code, CGlyph& glyph) {
  const std::uint32_t ch = CodeToUnicode(code, encoding_);
  // A code that converts to 0 counts as one that cannot be drawn.
  if (ch == 0) return true;
  return face_.Render(ch, false, glyph);
}

bool CFreeTypeFont::GetVerticalGlyph(std::uint32_t code, CGlyph& glyph) {
  const std::uint32_t ch = CodeToUnicode(code, encoding_);
  return ch == 0 || face_.RenderVertical(ch, false, glyph);
}

}  // namespace virelle
