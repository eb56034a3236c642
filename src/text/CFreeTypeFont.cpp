#include "text/CFreeTypeFont.h"

#include "text/CharCode.h"

namespace virelle {

bool ReadWholeFile(CFileFactory& files, const std::string& name, std::vector<std::uint8_t>& bytes) {
  if (name.empty()) return true;
  std::unique_ptr<CFile> file = files.Create();
  if (!file || file->Open(name)) return true;
  const std::int32_t size = file->GetSize();
  if (size <= 0) return true;
  bytes.resize(static_cast<std::size_t>(size));
  const std::uint32_t got = file->Read(bytes.data(), static_cast<std::uint32_t>(size));
  file->Close();
  bytes.resize(got);
  return bytes.empty();
}

bool CFreeTypeFont::SelectFont(const std::string& face, int /*charset*/, int size, bool /*bold*/,
                               bool /*italic*/, bool /*monochrome*/) {
  if (!files_ || face.empty() || size <= 0) return true;
  const std::string key = "data:" + face;
  CFreeTypeFace::Bytes bytes = CFontBytesCache::Get(key);
  if (!bytes) {
    auto loaded = std::make_shared<std::vector<std::uint8_t>>();
    if (ReadWholeFile(*files_, face, *loaded)) return true;
    bytes = loaded;
    CFontBytesCache::Put(key, bytes);
  }
  if (face_.Open(bytes, 0) || face_.SetCellHeight(size)) return true;
  size_ = static_cast<std::uint8_t>(size);
  face_.GetLineMetrics(underlineSize_, underlinePosition_, strikeoutSize_, strikeoutPosition_);
  return false;
}

bool CFreeTypeFont::GetGlyph(std::uint32_t code, CGlyph& glyph) {
  const std::uint32_t ch = CodeToUnicode(code, encoding_);
  if (ch == 0) return true;
  return face_.Render(ch, false, glyph);
}

bool CFreeTypeFont::GetVerticalGlyph(std::uint32_t code, CGlyph& glyph) {
  const std::uint32_t ch = CodeToUnicode(code, encoding_);
  return ch == 0 || face_.RenderVertical(ch, false, glyph);
}

}  // namespace virelle
