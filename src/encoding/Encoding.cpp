/*
 * Converts Japanese text among Shift_JIS, EUC-JP, 7-bit JIS, UTF-8 and UTF-16. The three
 * JIS-family encodings convert directly: a Decode function turns bytes into a vector of JisChar (a
 * set with a row and cell, or a single byte), and the matching Encode function writes that vector
 * in the target form, with SET_BAD becoming "?". Conversions touching UTF-8 go through UTF-16
 * using the generated code-page tables, and JIS reaches UTF-8 by way of EUC-JP. ConvertEncoding
 * picks one conversion from a 4x4 table of function pointers.
 */
#include "encoding/Encoding.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "encoding/CodePageTables.h"

namespace virelle {
namespace {

using namespace codepage;

// One character of the JIS family, as the direct conversions among Shift_JIS,
// EUC-JP and JIS see it.
enum ESet : std::uint8_t { SET_ASCII, SET_KANA, SET_X0208, SET_X0212, SET_BAD };
// Rows and cells are 1-based, so the EUC byte is the value plus 0xA0 and the JIS byte the value
// plus 0x20.
struct JisChar {
  ESet set;
  std::uint8_t a;  // the byte (ASCII), the Shift_JIS byte 0xA1-0xDF (kana), or the row 1-94
  std::uint8_t b;  // the cell 1-94
};

constexpr char kEsc = 0x1B;
constexpr std::uint8_t kKanaFirst = 0xA1, kKanaLast = 0xDF;
constexpr char16_t kKanaUnicode = 0xFF61;  // U+FF61 is the Shift_JIS byte 0xA1

bool IsSjisLead(std::uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
bool IsSjisTrail(std::uint8_t c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }
bool IsEucByte(std::uint8_t c) { return c >= 0xA1 && c <= 0xFE; }
std::uint8_t At(std::string_view text, std::size_t i) { return static_cast<std::uint8_t>(text[i]); }

// Folds the two lead ranges into 0-59: 0x81 gives 0, 0x9F gives 30, 0xE0 gives 31 and 0xFC gives
// 59.
int SjisLeadIndex(std::uint8_t lead) { return lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31; }

// Walks Shift_JIS text: each step yields one byte (`trail` < 0) or one lead/trail pair.
// A lead without a valid trail is returned alone with `invalid` set; a lead at the end
// of the text ends the walk (the incomplete tail is dropped).
template <typename Visit>
void WalkSjis(std::string_view text, Visit visit) {
  for (std::size_t i = 0; i < text.size();) {
    const std::uint8_t c = At(text, i);
    if (!IsSjisLead(c)) {
      visit(c, -1, false);
      ++i;
    } else if (i + 1 >= text.size()) {
      break;
    } else if (!IsSjisTrail(At(text, i + 1))) {
      // Only the lead is consumed, so the following byte is read again on its own.
      visit(c, -1, true);
      ++i;
    } else {
      visit(c, At(text, i + 1), false);
      i += 2;
    }
  }
}

std::vector<JisChar> DecodeSjis(std::string_view sjis) {
  std::vector<JisChar> out;
  out.reserve(sjis.size());
  WalkSjis(sjis, [&](std::uint8_t c, int trail, bool invalid) {
    if (invalid) {
      out.push_back({SET_BAD, 0, 0});
    } else if (trail < 0) {
      // A lone byte outside ASCII and kana (0x80, 0xA0 or 0xFD-0xFF) is bad.
      if (c < 0x80) out.push_back({SET_ASCII, c, 0});
      else if (c >= kKanaFirst && c <= kKanaLast) out.push_back({SET_KANA, c, 0});
      else out.push_back({SET_BAD, 0, 0});
    } else {
      // Lead byte pairs rows: 0x81 holds rows 1 and 2, ..., 0xE0 rows 63 and 64.
      int row = SjisLeadIndex(c) * 2 + 1;
      int cell;
      // Trails 0x9F-0xFC give the even row; for the odd row the gap at 0x7F is skipped. Example:
      // lead 0x88 with trail 0x80 gives row 15 cell 64, with trail 0x9F row 16 cell 1.
      if (trail >= 0x9F) {
        ++row;
        cell = trail - 0x9E;
      } else {
        cell = trail - 0x3F - (trail > 0x7F ? 1 : 0);
      }
      // Leads 0xF0-0xFC give rows 95 and up, which JIS X 0208 lacks, so they are bad here.
      if (row > kJisCells) out.push_back({SET_BAD, 0, 0});
      else out.push_back({SET_X0208, static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(cell)});
    }
  });
  return out;
}

std::vector<JisChar> DecodeEuc(std::string_view euc) {
  std::vector<JisChar> out;
  out.reserve(euc.size());
  for (std::size_t i = 0; i < euc.size();) {
    const std::uint8_t c = At(euc, i);
    const std::size_t left = euc.size() - i;
    if (c < 0x80) {
      out.push_back({SET_ASCII, c, 0});
      ++i;
    } else if (c == 0x8E) {
      // A lone 0x8E at the end is an incomplete tail and is dropped.
      if (left < 2) break;
      const std::uint8_t k = At(euc, i + 1);
      if (k >= kKanaFirst && k <= kKanaLast) {
        out.push_back({SET_KANA, k, 0});
        i += 2;
      } else {
        out.push_back({SET_BAD, 0, 0});
        // A bad second byte that is still an EUC byte is consumed with the prefix; otherwise it is
        // read again alone.
        i += IsEucByte(k) ? 2 : 1;
      }
    } else if (c == 0x8F) {
      if (left < 3) {
        // With two bytes left the tail is dropped when the second byte could start the pair;
        // otherwise the prefix alone is bad.
        if (left == 1 || IsEucByte(At(euc, i + 1))) break;
        out.push_back({SET_BAD, 0, 0});
        ++i;
      } else if (IsEucByte(At(euc, i + 1)) && IsEucByte(At(euc, i + 2))) {
        // Example: 0x8F 0xB0 0xA1 gives X0212 row 16 cell 1.
        out.push_back({SET_X0212, static_cast<std::uint8_t>(At(euc, i + 1) - 0xA0),
                       static_cast<std::uint8_t>(At(euc, i + 2) - 0xA0)});
        i += 3;
      } else {
        out.push_back({SET_BAD, 0, 0});
        ++i;
      }
    } else if (IsEucByte(c)) {
      if (left < 2) break;
      if (IsEucByte(At(euc, i + 1))) {
        out.push_back({SET_X0208, static_cast<std::uint8_t>(c - 0xA0), static_cast<std::uint8_t>(At(euc, i + 1) - 0xA0)});
        i += 2;
      } else {
        out.push_back({SET_BAD, 0, 0});
        ++i;
      }
    } else {
      // Bytes 0x80-0x8D, 0x90-0xA0 and 0xFF start no character and are bad.
      out.push_back({SET_BAD, 0, 0});
      ++i;
    }
  }
  return out;
}

// `roman` accepts ESC ( J (JIS X 0201 Roman, read as ASCII).
std::vector<JisChar> DecodeJis(std::string_view jis, bool roman) {
  std::vector<JisChar> out;
  out.reserve(jis.size());
  // Text starts in ASCII, and a mode lasts until the next recognised escape.
  ESet mode = SET_ASCII;
  for (std::size_t i = 0; i < jis.size();) {
    const std::string_view rest = jis.substr(i);
    if (rest[0] == kEsc) {
      struct Escape { std::string_view bytes; ESet set; };
      static constexpr Escape kEscapes[] = {
          {"\x1B(B", SET_ASCII}, {"\x1B$B", SET_X0208}, {"\x1B$@", SET_X0208},
          {"\x1B(I", SET_KANA},  {"\x1B$(D", SET_X0212}, {"\x1B(J", SET_ASCII},
      };
      bool matched = false;
      for (const Escape& e : kEscapes) {
        if (e.bytes == "\x1B(J" && !roman) continue;
        if (rest.substr(0, e.bytes.size()) == e.bytes) {
          mode = e.set;
          i += e.bytes.size();
          matched = true;
          break;
        }
      }
      // An unrecognised escape falls through, and since ESC is below 0x21 it is passed on as a
      // control byte.
      if (matched) continue;
    }
    const std::uint8_t c = At(jis, i);
    // This includes space 0x20, which is kept as ASCII even inside a two-byte set.
    if (c < 0x21 || c == 0x7F) {  // controls pass in every set
      out.push_back({SET_ASCII, c, 0});
      ++i;
    } else if (c >= 0x80) {
      out.push_back({SET_BAD, 0, 0});
      ++i;
    } else if (mode == SET_ASCII) {
      out.push_back({SET_ASCII, c, 0});
      ++i;
    } else if (mode == SET_KANA) {
      // Kana bytes 0x21-0x5F map to Shift_JIS 0xA1-0xDF; higher ones are bad.
      if (c + 0x80 >= kKanaFirst && c + 0x80 <= kKanaLast) out.push_back({SET_KANA, static_cast<std::uint8_t>(c + 0x80), 0});
      else out.push_back({SET_BAD, 0, 0});
      ++i;
    } else {
      // A lone first byte of a pair at the end is dropped.
      if (i + 1 >= jis.size()) break;
      const std::uint8_t d = At(jis, i + 1);
      if (d >= 0x21 && d <= 0x7E) {
        // In X0208 or X0212 mode the bytes 0x30 0x21 give row 16 cell 1.
        out.push_back({mode, static_cast<std::uint8_t>(c - 0x20), static_cast<std::uint8_t>(d - 0x20)});
        i += 2;
      } else {
        out.push_back({SET_BAD, 0, 0});
        ++i;
      }
    }
  }
  return out;
}

std::string EncodeSjis(const std::vector<JisChar>& chars) {
  std::string out;
  out.reserve(chars.size() * 2);
  for (const JisChar& ch : chars) {
    switch (ch.set) {
      case SET_ASCII:
      case SET_KANA:
        out += static_cast<char>(ch.a);
        break;
      case SET_X0208: {
        const int row = ch.a, cell = ch.b;
        // Inverse of DecodeSjis: rows 1 and 2 share lead 0x81, and past 0x9F the lead jumps by
        // 0x40 to 0xE0. Example: row 16 cell 1 gives lead 0x88, trail 0x9F.
        int lead = (row + 1) / 2 + 0x80;
        if (lead > 0x9F) lead += 0x40;
        // Odd rows skip 0x7F: cell 63 is 0x7E and cell 64 is 0x80.
        int trail = (row % 2) ? cell + 0x3F + (cell >= 64 ? 1 : 0) : cell + 0x9E;
        out += static_cast<char>(lead);
        out += static_cast<char>(trail);
        break;
      }
      // X0212 has no Shift_JIS form and becomes "?" like bad characters.
      default:
        out += '?';
        break;
    }
  }
  return out;
}

std::string EncodeEuc(const std::vector<JisChar>& chars) {
  std::string out;
  out.reserve(chars.size() * 2);
  for (const JisChar& ch : chars) {
    switch (ch.set) {
      case SET_ASCII:
        out += static_cast<char>(ch.a);
        break;
      case SET_KANA:
        out += '\x8E';
        out += static_cast<char>(ch.a);
        break;
      case SET_X0212:
        out += '\x8F';
        // X0212 is the same two bytes as X0208 after the 0x8F prefix.
        [[fallthrough]];
      case SET_X0208:
        out += static_cast<char>(ch.a + 0xA0);
        out += static_cast<char>(ch.b + 0xA0);
        break;
      default:
        out += '?';
        break;
    }
  }
  return out;
}

std::string EncodeJis(const std::vector<JisChar>& chars) {
  std::string out;
  out.reserve(chars.size() * 2);
  ESet mode = SET_ASCII;
  // Writes an escape only when the set changes, tracking the current mode.
  auto shift = [&](ESet set) {
    if (set == mode) return;
    mode = set;
    out += set == SET_X0208 ? "\x1B$B" : set == SET_KANA ? "\x1B(I" : "\x1B(B";
  };
  for (const JisChar& ch : chars) {
    switch (ch.set) {
      case SET_ASCII:
        shift(SET_ASCII);
        out += static_cast<char>(ch.a);
        break;
      case SET_KANA:
        shift(SET_KANA);
        out += static_cast<char>(ch.a - 0x80);
        break;
      case SET_X0208:
        shift(SET_X0208);
        out += static_cast<char>(ch.a + 0x20);
        out += static_cast<char>(ch.b + 0x20);
        break;
      // X0212 and bad characters both become an ASCII "?", so no X0212 escape is ever written.
      default:
        shift(SET_ASCII);
        out += '?';
        break;
    }
  }
  // Returns to ASCII so the output ends in it; nothing is added if it is already there.
  shift(SET_ASCII);
  return out;
}

// UTF-16 to a code page through a sorted pair table.
const CodePair* FindPair(const CodePair* table, std::size_t count, char16_t unit) {
  const CodePair* end = table + count;
  // The table must be sorted by unicode for lower_bound; a missing unit gives null.
  const CodePair* it = std::lower_bound(table, end, unit, [](const CodePair& p, char16_t u) { return p.unicode < u; });
  return it != end && it->unicode == unit ? it : nullptr;
}

void AppendBigEndian(std::string& out, std::uint32_t code) {
  // Writes one to three bytes without leading zeros: 0x41 gives one byte, 0x82A0 gives 0x82 0xA0.
  if (code > 0xFFFF) out += static_cast<char>(code >> 16);
  if (code > 0xFF) out += static_cast<char>((code >> 8) & 0xFF);
  out += static_cast<char>(code & 0xFF);
}

void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

// These decode to JisChar and encode back without passing through Unicode; JisToSjis accepts ESC (
// J while JisToEuc does not.
std::string SjisToEuc(std::string_view sjis) { return EncodeEuc(DecodeSjis(sjis)); }
std::string SjisToJis(std::string_view sjis) { return EncodeJis(DecodeSjis(sjis)); }
std::string EucToSjis(std::string_view euc) { return EncodeSjis(DecodeEuc(euc)); }
std::string EucToJis(std::string_view euc) { return EncodeJis(DecodeEuc(euc)); }
std::string JisToSjis(std::string_view jis) { return EncodeSjis(DecodeJis(jis, true)); }
std::string JisToEuc(std::string_view jis) { return EncodeEuc(DecodeJis(jis, false)); }

std::u16string SjisToUtf16(std::string_view sjis) {
  std::u16string out;
  out.reserve(sjis.size());
  WalkSjis(sjis, [&](std::uint8_t c, int trail, bool invalid) {
    char16_t unit = u'?';
    if (invalid) {
      unit = u'?';
    } else if (trail < 0) {
      if (c < 0x80) unit = c;
      else if (c >= kKanaFirst && c <= kKanaLast) unit = static_cast<char16_t>(kKanaUnicode + (c - kKanaFirst));
    } else {
      // The table holds 189 entries per lead (trails 0x40-0xFC): lead 0x82 with trail 0xA0 reads
      // entry 1*189+96 = 285. Unlike the direct conversions, leads 0xF0-0xFC are looked up too; a
      // zero entry leaves "?".
      const std::uint16_t mapped = kSjisToUnicode[SjisLeadIndex(c) * kSjisTrailCount + (trail - 0x40)];
      if (mapped) unit = mapped;
    }
    out += unit;
  });
  return out;
}

std::u16string EucToUtf16(std::string_view euc) {
  std::u16string out;
  const std::vector<JisChar> chars = DecodeEuc(euc);
  out.reserve(chars.size());
  for (const JisChar& ch : chars) {
    char16_t unit = u'?';
    switch (ch.set) {
      case SET_ASCII: unit = ch.a; break;
      case SET_KANA: unit = static_cast<char16_t>(kKanaUnicode + (ch.a - kKanaFirst)); break;
      case SET_X0208:
      case SET_X0212: {
        const std::uint16_t* table = ch.set == SET_X0208 ? kJis0208ToUnicode : kJis0212ToUnicode;
        // Row 16 cell 1 reads entry 15*94 = 1410.
        const std::uint16_t mapped = table[(ch.a - 1) * kJisCells + (ch.b - 1)];
        if (mapped) unit = mapped;
        break;
      }
      default: break;
    }
    out += unit;
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const std::uint8_t c = At(utf8, i);
    // The lead byte gives the sequence length; continuation bytes 0x80-0xBF and 0xFE, 0xFF give 0,
    // and 5- and 6-byte leads are accepted and later rejected by the range check.
    int length = c < 0x80 ? 1 : c < 0xC0 ? 0 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : c < 0xF8 ? 4 : c < 0xFC ? 5 : c < 0xFE ? 6 : 0;
    if (length == 0) {  // cannot start a sequence
      out += u'?';
      ++i;
      continue;
    }
    if (i + length > utf8.size()) {
      // A truncated sequence at the end is dropped; a broken one earlier is replaced.
      bool continuations = true;
      for (std::size_t k = i + 1; k < utf8.size(); ++k) continuations &= (At(utf8, k) & 0xC0) == 0x80;
      // Example: text ending in 0xE3 0x81 stops here and both bytes vanish; text ending in 0xE3
      // 0x41 goes on and yields "?" then "A".
      if (continuations) break;
    }
    // The lead keeps its low bits through mask 0x7F >> length: 0x1F for two bytes, 0x0F for three,
    // 0x07 for four.
    std::uint32_t cp = length == 1 ? c : c & (0x7F >> length);
    int k = 1;
    for (; k < length && i + k < utf8.size() && (At(utf8, i + k) & 0xC0) == 0x80; ++k) cp = (cp << 6) | (At(utf8, i + k) & 0x3F);
    if (k < length) {  // a following byte is not a continuation: only the lead is consumed
      out += u'?';
      ++i;
      continue;
    }
    i += length;
    if (cp > 0x10FFFF) {
      out += u'?';
    } else if (cp >= 0x10000) {
      // Example: U+1F600 leaves 0xF600 and gives 0xD83D 0xDE00.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size() * 3);
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    const char16_t unit = utf16[i];
    // A high surrogate joins only an immediately following low one.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
      AppendUtf8(out, 0x10000 + ((unit - 0xD800u) << 10) + (utf16[i + 1] - 0xDC00u));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      out += '?';  // a lone surrogate has no UTF-8 form
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

std::string Utf16ToSjis(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size() * 2);
  for (char16_t unit : utf16) {
    if (unit < 0x80) {
      out += static_cast<char>(unit);
    } else if (unit >= kKanaUnicode && unit < kKanaUnicode + (kKanaLast - kKanaFirst + 1)) {
      out += static_cast<char>(kKanaFirst + (unit - kKanaUnicode));
    } else if (const CodePair* pair = FindPair(kUnicodeToSjis, kUnicodeToSjisCount, unit)) {
      AppendBigEndian(out, pair->code);
    } else if (unit < 0xE000 || unit > 0xF8FF) {
      out += '?';  // unmapped private-use characters are dropped
    }
  }
  return out;
}

std::string Utf16ToEuc(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size() * 2);
  for (char16_t unit : utf16) {
    // No kana shortcut here, so half-width kana are found only through the EUC table.
    if (unit < 0x80) out += static_cast<char>(unit);
    else if (const CodePair* pair = FindPair(kUnicodeToEuc, kUnicodeToEucCount, unit)) AppendBigEndian(out, pair->code);
    else out += '?';
  }
  return out;
}

std::string SjisToUtf8(std::string_view sjis) { return Utf16ToUtf8(SjisToUtf16(sjis)); }
std::string EucToUtf8(std::string_view euc) { return Utf16ToUtf8(EucToUtf16(euc)); }
// JIS goes to and from UTF-8 through EUC-JP; JIS input is decoded without ESC ( J, and any X0212
// character becomes "?" in JIS output.
std::string JisToUtf8(std::string_view jis) { return EucToUtf8(JisToEuc(jis)); }
std::string Utf8ToSjis(std::string_view utf8) { return Utf16ToSjis(Utf8ToUtf16(utf8)); }
std::string Utf8ToEuc(std::string_view utf8) { return Utf16ToEuc(Utf8ToUtf16(utf8)); }
std::string Utf8ToJis(std::string_view utf8) { return EucToJis(Utf8ToEuc(utf8)); }

EEncoding EncodingFromName(std::string_view name) {
  // Names match exactly and case-sensitively; anything else is ENCODING_UNKNOWN.
  if (name == "sjis") return ENCODING_SJIS;
  if (name == "euc") return ENCODING_EUC;
  if (name == "jis") return ENCODING_JIS;
  if (name == "utf8") return ENCODING_UTF8;
  return ENCODING_UNKNOWN;
}

std::string ConvertEncoding(std::string_view text, EEncoding from, EEncoding to) {
  using Conversion = std::string (*)(std::string_view);
  // Rows are the source and columns the target, in EEncoding order; the null diagonal is never
  // called. Example: EUC (1) to UTF-8 (3) picks EucToUtf8.
  static constexpr Conversion kTable[4][4] = {
      {nullptr, SjisToEuc, SjisToJis, SjisToUtf8},
      {EucToSjis, nullptr, EucToJis, EucToUtf8},
      {JisToSjis, JisToEuc, nullptr, JisToUtf8},
      {Utf8ToSjis, Utf8ToEuc, Utf8ToJis, nullptr},
  };
  // Also turns away ENCODING_UNKNOWN and any value outside 0-3 before it can index the table.
  if (from < ENCODING_SJIS || from > ENCODING_UTF8 || to < ENCODING_SJIS || to > ENCODING_UTF8 || from == to)
    return std::string(text);
  return kTable[from][to](text);
}

}  // namespace virelle
