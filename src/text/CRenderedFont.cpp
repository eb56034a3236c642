/*
 * Reads glyphs from pre-rendered font files. CRenderedFontFile opens one glyph entry: it checks
 * the version tag, for RFT3 files reads the header entry to learn the charset and the COLOR_32
 * flag, finds the code's index entry, then exposes only that entry's byte range through the CFile
 * interface. The charset of each file name is remembered in one process-wide map, so a header is
 * parsed for it only once. CRenderedFont::SelectFont picks the file and reads its line metrics,
 * and GetGlyph decodes a glyph entry into the member image through the graphic loader.
 */
#include "text/CRenderedFont.h"

#include <map>
#include <string>

#include "system/CIni.h"
#include "text/RftFormat.h"

namespace virelle {
namespace {

constexpr int kMaxGlyphSide = 1024;

// .rft file name -> whether its header declares UTF-8.
std::map<std::string, bool>& CharsetMap() {
  // A function-local static, so it exists on first use and is shared by every CRenderedFontFile;
  // only ClearCharsetMap empties it.
  static std::map<std::string, bool> map;
  return map;
}

// Little-endian: bytes 10 00 00 00 give 16. The top byte is widened to unsigned before shifting by
// 24 so the shift cannot overflow int. True on a short read, leaving `value` untouched.
bool ReadInt32(CFile& file, std::int32_t& value) {
  std::uint8_t b[4];
  if (file.Read(b, 4) != 4) return true;
  value = static_cast<std::int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24));
  return false;
}

// Reads the index entry at `position`; true when it is missing or out of the file.
bool ReadEntry(CFile& file, std::int64_t position, std::int32_t fileSize, std::int32_t& offset, std::int32_t& length) {
  // An index entry is 8 bytes, an offset then a length. `position` is 64-bit so the bound check
  // cannot overflow, and the length test is written as a subtraction for the same reason: with
  // fileSize 100 and offset 90, a length of 20 is refused because 20 > 10.
  if (position < 0 || position + 8 > fileSize) return true;
  if (file.Seek(static_cast<std::int32_t>(position), 0) != 0) return true;
  if (ReadInt32(file, offset) || ReadInt32(file, length)) return true;
  if (offset < 0 || length <= 0 || offset > fileSize || length > fileSize - offset) return true;
  return false;
}

// Returns an empty string when the seek fails, and a shorter string when fewer bytes could be
// read.
std::string ReadText(CFile& file, std::int32_t offset, std::int32_t length) {
  std::string text(static_cast<std::size_t>(length), '\0');
  if (file.Seek(offset, 0) != 0) return {};
  text.resize(file.Read(text.data(), static_cast<std::uint32_t>(length)));
  return text;
}

}  // namespace

void CRenderedFontFile::ClearCharsetMap() { CharsetMap().clear(); }

bool CRenderedFontFile::OpenEntry(const std::string& name, std::uint32_t code) {
  // Closing first means any failure below leaves the object closed. The fields are assigned only
  // after every check has passed.
  Close();
  if (!files_) return true;
  std::unique_ptr<CFile> file = files_->Create();
  if (!file || file->Open(name)) return true;
  const std::int32_t fileSize = file->GetSize();
  char tag[4];
  if (fileSize < 4 || file->Read(tag, 4) != 4) return true;
  const int version = RftVersionFromTag(std::string_view(tag, 4));
  if (version == RFT_UNKNOWN) return true;

  bool utf8 = false;
  // RFT2 files are always 32-bit colour. RFT3 files read it from the header, and stay false when
  // the header entry is missing.
  bool color32 = version == RFT2;
  if (version == RFT3) {
    std::int32_t hoff = 0, hlen = 0;
    // A remembered charset wins over the header. The header is still read for COLOR_32.
    auto known = CharsetMap().find(name);
    if (known != CharsetMap().end()) {
      utf8 = known->second;
    }
    if (!ReadEntry(*file, RftEntryPosition(RFT3, false, 0), fileSize, hoff, hlen)) {
      CIni header;
      header.Parse(ReadText(*file, hoff, hlen));
      if (known == CharsetMap().end()) {
        utf8 = CharsetFromName(header.Get("FONT", "CHARSET")) == CHARSET_UTF8;
        CharsetMap()[name] = utf8;
      }
      color32 = header.GetBool("FONT", "COLOR_32", false);
    }
  }
  std::int32_t offset = 0, length = 0;
  // The charset chooses where the code's index entry lies, so it must be settled before this
  // lookup.
  if (ReadEntry(*file, RftEntryPosition(version, utf8, code), fileSize, offset, length)) return true;
  file_ = std::move(file);
  name_ = name;
  offset_ = offset;
  length_ = length;
  position_ = 0;
  version_ = version;
  color32_ = color32;
  utf8_ = utf8;
  return file_->Seek(offset_, 0) != 0;
}

// Reads are clipped to the rest of the entry: with length 10, position 8 and count 5, at most 2
// bytes come back. The underlying file is re-seeked each time because position_ is kept here.
std::uint32_t CRenderedFontFile::Read(void* buffer, std::uint32_t count) {
  if (!file_) return 0;
  const auto left = static_cast<std::uint32_t>(length_ - position_);
  if (count > left) count = left;
  if (count == 0 || file_->Seek(offset_ + position_, 0) != 0) return 0;
  const std::uint32_t got = file_->Read(buffer, count);
  position_ += static_cast<std::int32_t>(got);
  return got;
}

// Origins 0, 1 and 2 count from the entry start, the current position and the entry end. For
// length 10, Seek(-3, 2) gives 7. Positions 0 to length inclusive are allowed.
int CRenderedFontFile::Seek(std::int32_t offset, int origin) {
  if (!file_) return -1;
  std::int64_t target = offset;
  if (origin == 1) target += position_;
  else if (origin == 2) target += length_;
  else if (origin != 0) return -1;
  if (target < 0 || target > length_) return -1;
  position_ = static_cast<std::int32_t>(target);
  return 0;
}

std::int32_t CRenderedFontFile::Tell() { return file_ ? position_ : -1; }

std::int32_t CRenderedFontFile::GetSize() { return file_ ? length_ : 0; }

// version_, color32_ and utf8_ are not reset, so GetVersion and IsUtf8 still report the last
// opened entry after closing.
int CRenderedFontFile::Close() {
  if (!file_) return -1;
  const int r = file_->Close();
  file_.reset();
  name_.clear();
  offset_ = length_ = position_ = 0;
  return r;
}

bool CRenderedFont::ReadEntry(std::uint32_t code, std::vector<std::uint8_t>& bytes, CRenderedFontFile* info) {
  // A caller-supplied `info` keeps the opened entry, so its version and charset can be read
  // afterwards. Otherwise a local view is used. True when the entry can't be opened or yields no
  // bytes.
  CRenderedFontFile local(files_);
  CRenderedFontFile& entry = info ? *info : local;
  if (entry.OpenEntry(fileName_, code)) return true;
  ReadRest(entry, bytes);
  return bytes.empty();
}

bool CRenderedFont::SelectFont(const std::string& face, int /*charset*/, int size, bool /*bold*/,
                               bool /*italic*/, bool /*monochrome*/) {
  // charset, bold, italic and monochrome are ignored. Face "gothic" at size 24 selects
  // "gothic_24.rft".
  if (face.empty() || size <= 0) return true;
  const std::string previous = fileName_;
  fileName_ = face + "_" + std::to_string(size) + ".rft";
  std::vector<std::uint8_t> bytes;
  CRenderedFontFile entry(files_);
  if (!ReadEntry(0, bytes, &entry)) {
    CIni header;
    header.Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    strikeoutSize_ = header.GetInt("FONT", "STRIKEOUT_SIZE");
    strikeoutPosition_ = header.GetInt("FONT", "STRIKEOUT_POSITION");
    underlineSize_ = header.GetInt("FONT", "UNDERSCORE_SIZE");
    underlinePosition_ = header.GetInt("FONT", "UNDERSCORE_POSITION");
    color32_ = header.GetBool("FONT", "COLOR_32");
    utf8_ = entry.IsUtf8();
  } else if (!ReadEntry(65, bytes, &entry)) {
    strikeoutSize_ = strikeoutPosition_ = underlineSize_ = underlinePosition_ = 0;
    color32_ = entry.GetVersion() == RFT2;
    utf8_ = false;
  } else {
    // When neither entry reads, the previous selection is restored, together with its metrics.
    fileName_ = previous;
    return true;
  }
  size_ = static_cast<std::uint8_t>(size);
  return false;
}

bool CRenderedFont::GetGlyph(std::uint32_t code, CGlyph& glyph) {
  if (fileName_.empty()) return true;
  std::vector<std::uint8_t> bytes;
  glyph = CGlyph{};
  if (code == 0 || ReadEntry(code, bytes)) {
    // A missing glyph is synthesised as a blank cell for spaces only. Code 32 gets half the size
    // rounded up (24 gives 12, 25 gives 13), and a full-width space gets the full size. The
    // Shift-JIS one counts only for non-UTF-8 files.
    if (code == 32) glyph.advance = (size_ + 1) / 2;
    else if (code == 0x3000 || (!utf8_ && code == 0x8140)) glyph.advance = size_;
    else return true;
    glyph.height = size_;
    return false;
  }
  if (!loader_ || loader_->Load(&image_, bytes.data(), bytes.size())) return true;
  // A glyph image is a few cells at most; anything bigger is a damaged file.
  if (image_.GetWidth() > kMaxGlyphSide || image_.GetHeight() > kMaxGlyphSide) return true;
  if (image_.GetFormat() == PIXELFORMAT_X8R8G8B8 || image_.GetWidth() <= 0 || image_.GetHeight() <= 0) return true;
  // The bitmap points into image_, which the next GetGlyph decodes into again.
  glyph.bitmap = image_.GetLine(0);
  glyph.advance = glyph.width = image_.GetWidth();
  glyph.height = glyph.rows = image_.GetHeight();
  glyph.bytesPerPixel = image_.GetBytesPerPixel();
  glyph.pitch = image_.GetPitch();
  return false;
}

}  // namespace virelle
