/*
 * Selects a font installed on the machine by face name, bold and italic through the system font
 * lookup. It loads the font file's bytes into the shared font-bytes cache and renders glyphs with
 * a FreeType face after converting codes from the text encoding to Unicode.
 */
#include "text/CSystemFont.h"

#include "encoding/LocalText.h"
#include "text/CharCode.h"
#include "text/fontconfig/FontLookup.h"

namespace virelle {
namespace {

CFreeTypeFace::Bytes LoadInstalledFont(const std::string& path) {
  // The "system:" prefix keeps installed-font paths in their own keys of the shared cache.
  const std::string key = "system:" + path;
  if (CFreeTypeFace::Bytes bytes = CFontBytesCache::Get(key)) return bytes;
  CFile file;
  if (file.Open(path)) return nullptr;
  CFreeTypeFace::Bytes bytes = CFileBytes::MapRest(file);
  if (!bytes) return nullptr;
  CFontBytesCache::Put(key, bytes);
  return bytes;
}

}  // namespace

bool CSystemFont::SelectFont(const std::string& face, int /*charset*/, int size, bool bold, bool italic,
                             bool monochrome) {
  // size_ is a uint8_t, so sizes above 255 are refused instead of wrapping: 300 would become 44.
  if (face.empty() || size <= 0 || size > 255) return true;
  SystemFontMatch match;
  if (FindSystemFont(ToTerminalText(face, encoding_), bold, italic, match)) return true;
  CFreeTypeFace::Bytes bytes = LoadInstalledFont(match.file);
  if (!bytes || face_.Open(bytes, match.index) || face_.SetCellHeight(size)) return true;
  // Bold or italic is synthesised only when asked for and the matched file lacks it.
  face_.SetSynthesis(bold && !match.bold, italic && !match.italic);
  file_ = match.file;
  monochrome_ = monochrome;
  size_ = static_cast<std::uint8_t>(size);
  face_.GetLineMetrics(underlineSize_, underlinePosition_, strikeoutSize_, strikeoutPosition_);
  return false;
}

bool CSystemFont::GetGlyph(std::uint32_t code, CGlyph& glyph) {
  // A code with no Unicode mapping converts to 0 and counts as a failure.
  const std::uint32_t ch = CodeToUnicode(code, encoding_);
  return ch == 0 || Unusable(face_.Render(ch, monochrome_, glyph), glyph);
}

bool CSystemFont::GetVerticalGlyph(std::uint32_t code, CGlyph& glyph) {
  const std::uint32_t ch = CodeToUnicode(code, encoding_);
  return ch == 0 || Unusable(face_.RenderVertical(ch, monochrome_, glyph), glyph);
}

}  // namespace virelle
