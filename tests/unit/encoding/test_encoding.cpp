/*
 * Checks the Japanese encoding converters against the C library's iconv as an independent
 * reference, sweeping whole code spaces: every Shift_JIS byte and lead/trail pair, every BMP code
 * point outside the surrogates, every EUC-JP row and cell, and every JIS X 0208 character through
 * ISO-2022-JP. Where iconv rejects an input the converters must give '?', except that private-use
 * code points are dropped when going to Shift_JIS. Direct Shift_JIS/EUC/JIS conversion is checked
 * against iconv and by round trips, and a table covers truncated, broken and out-of-range input.
 */
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "encoding/Encoding.h"
#include "encoding/LocalText.h"

using namespace virelle;

namespace {

// The C library's converter as the independent reference; nullopt-like empty flag when
// it rejects the input.
class Iconv {
 public:
  // iconv_open returns (iconv_t)-1 on failure, which Ok tests so the destructor never closes an
  // invalid descriptor.
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (Ok()) iconv_close(cd_);
  }
  bool Ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  bool operator()(const std::string& in, std::string& out) {
    // Resets the conversion state so a shift state left by the previous call can't affect this
    // one.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    // Eight output bytes per input byte plus 16 gives room for expansion and for a closing escape
    // sequence.
    out.assign(in.size() * 8 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    // A rejected or incomplete input makes the whole call fail.
    if (iconv(cd_, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1) || srcLeft != 0) return false;
    // A null input flushes the state, writing any sequence needed to return to the initial state,
    // as ISO-2022-JP needs at the end of text.
    if (iconv(cd_, nullptr, nullptr, &dst, &dstLeft) == static_cast<size_t>(-1)) return false;
    out.resize(out.size() - dstLeft);
    return true;
  }

 private:
  iconv_t cd_;
};

std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

// Builds UTF-16 units, splitting code points above U+FFFF into a surrogate pair, and converts them
// with the code under test. For U+1F600, 0xF600 >> 10 = 0x3D gives 0xD83D, and 0xF600 & 0x3FF =
// 0x200 gives 0xDE00.
std::string Utf8Of(char32_t cp) {
  std::u16string units;
  if (cp >= 0x10000) {
    units += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
    units += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
  } else {
    units += static_cast<char16_t>(cp);
  }
  return Utf16ToUtf8(units);
}

// The BMP private-use area, which the Shift_JIS encoder maps in part and otherwise drops instead
// of writing '?'.
bool IsPrivateUse(char32_t cp) { return cp >= 0xE000 && cp <= 0xF8FF; }

}  // namespace

TEST(Encoding, ShiftJisDecodingMatchesCodePage932OverTheWholeCodeSpace) {
  Iconv reference("UTF-8", "CP932");
  ASSERT_TRUE(reference.Ok());
  std::string expected;
  int mapped = 0;
  for (int lead = 0; lead < 0x100; ++lead) {
    // Lead bytes of two-byte Shift_JIS; every other byte is checked on its own.
    const bool isLead = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC);
    if (!isLead) {
      const std::string in = Bytes({lead});
      const bool ok = reference(in, expected);
      EXPECT_EQ(SjisToUtf8(in), ok ? expected : "?") << std::hex << lead;
      continue;
    }
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      const std::string in = Bytes({lead, trail});
      const bool ok = reference(in, expected);
      mapped += ok;
      ASSERT_EQ(SjisToUtf8(in), ok ? expected : "?") << std::hex << lead << " " << trail;
    }
  }
  EXPECT_GT(mapped, 7900);  // JIS X 0208, NEC row 13, NEC-selected and IBM extensions, user area
}

TEST(Encoding, ShiftJisEncodingMatchesCodePage932ForEveryUtf16Unit) {
  Iconv reference("CP932", "UTF-8");
  ASSERT_TRUE(reference.Ok());
  std::string expected;
  for (char32_t cp = 0; cp < 0x10000; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const std::string in = Utf8Of(cp);
    const bool ok = reference(in, expected);
    // An input iconv can't encode must give '?', except private-use code points, which give
    // nothing.
    ASSERT_EQ(Utf8ToSjis(in), ok ? expected : IsPrivateUse(cp) ? "" : "?") << std::hex << static_cast<unsigned>(cp);
  }
  // The IBM extensions are encoded in the IBM rows 0xFA-0xFC, not the NEC-selected rows.
  EXPECT_EQ(Utf8ToSjis(Utf8Of(0x2170)), Bytes({0xFA, 0x40}));
  EXPECT_EQ(Utf8ToSjis(Utf8Of(0x7E8A)), Bytes({0xFA, 0x5C}));
}

TEST(Encoding, EucJpMatchesIconvBothWays) {
  Iconv decode("UTF-8", "EUC-JP");
  Iconv encode("EUC-JP", "UTF-8");
  ASSERT_TRUE(decode.Ok() && encode.Ok());
  std::string expected;
  for (int row = 0xA1; row <= 0xFE; ++row) {
    for (int cell = 0xA1; cell <= 0xFE; ++cell) {
      // Each row and cell is tried as JIS X 0208 and, with the 0x8F prefix, as JIS X 0212.
      for (const std::string& in : {Bytes({row, cell}), Bytes({0x8F, row, cell})}) {
        const bool ok = decode(in, expected);
        ASSERT_EQ(EucToUtf8(in), ok ? expected : "?") << std::hex << row << " " << cell;
      }
    }
  }
  // Half-width kana are 0x8E followed by 0xA1 to 0xDF, and iconv must accept every one of them.
  for (int kana = 0xA1; kana <= 0xDF; ++kana) {
    ASSERT_TRUE(decode(Bytes({0x8E, kana}), expected));
    EXPECT_EQ(EucToUtf8(Bytes({0x8E, kana})), expected);
  }
  for (char32_t cp = 0; cp < 0x10000; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const std::string in = Utf8Of(cp);
    const bool ok = encode(in, expected);
    ASSERT_EQ(Utf8ToEuc(in), ok ? expected : "?") << std::hex << static_cast<unsigned>(cp);
  }
}

TEST(Encoding, JisMatchesIso2022JpForEveryJisX0208Character) {
  Iconv toJis("ISO-2022-JP", "UTF-8");
  Iconv fromEuc("UTF-8", "EUC-JP");
  ASSERT_TRUE(toJis.Ok() && fromEuc.Ok());
  std::string utf8, expected;
  int checked = 0;
  for (int row = 0xA1; row <= 0xFE; ++row) {
    for (int cell = 0xA1; cell <= 0xFE; ++cell) {
      if (!fromEuc(Bytes({row, cell}), utf8)) continue;
      // The ASCII letters around the character make both converters switch into the kanji set and
      // back, so the escape sequences are compared too.
      const std::string text = "a" + utf8 + "b";
      ASSERT_TRUE(toJis(text, expected));
      ASSERT_EQ(Utf8ToJis(text), expected) << std::hex << row << " " << cell;
      ASSERT_EQ(JisToUtf8(expected), text);
      // Converting the JIS text straight to EUC must give back the original row and cell bytes.
      ASSERT_EQ(JisToEuc(expected), "a" + Bytes({row, cell}) + "b");
      ++checked;
    }
  }
  EXPECT_GT(checked, 6800);
}

TEST(Encoding, DirectShiftJisEucArithmeticMatchesIconv) {
  Iconv sjisToEuc("EUC-JP", "SJIS");
  ASSERT_TRUE(sjisToEuc.Ok());
  std::string expected;
  int checked = 0;
  for (int lead : {0x81, 0x82, 0x83, 0x88, 0x89, 0x98, 0x9F, 0xE0, 0xE9, 0xEA}) {
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      const std::string in = Bytes({lead, trail});
      if (trail == 0x7F || !sjisToEuc(in, expected)) continue;
      // Only characters whose JIS X 0208 code iconv keeps (its Unicode step maps a few apart).
      if (expected.size() != 2) continue;
      EXPECT_EQ(SjisToEuc(in), expected) << std::hex << lead << " " << trail;
      EXPECT_EQ(EucToSjis(expected), in);
      ++checked;
    }
  }
  EXPECT_GT(checked, 1500);
  // Every code of rows 1 to 94 survives the round trip, assigned or not (NEC row 13 too).
  for (int lead = 0x81; lead <= 0xEF; ++lead) {
    // Jumps over the half-width kana bytes 0xA0 to 0xDF. Leads 0x81-0x9F and 0xE0-0xEF are 47
    // bytes, each covering two rows, which gives rows 1 to 94.
    if (lead == 0xA0) lead = 0xE0;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      const std::string in = Bytes({lead, trail});
      ASSERT_EQ(EucToSjis(SjisToEuc(in)), in);
      ASSERT_EQ(JisToSjis(SjisToJis(in)), in);
      ASSERT_EQ(JisToEuc(EucToJis(SjisToEuc(in))), SjisToEuc(in));
    }
  }
}

TEST(Encoding, EdgeCases) {
  // Every conversion runs when the table is built, and each result is then compared under its
  // label.
  struct Case { const char* what; std::string got, expected; };
  const std::string kanji = "\xE6\xBC\xA2";  // U+6F22, Shift_JIS 0x8ABF, JIS 0x3441
  const Case cases[] = {
      {"kana to EUC", SjisToEuc("\xB1"), Bytes({0x8E, 0xB1})},
      {"kana to JIS", SjisToJis("\xB1"), "\x1B(I\x31\x1B(B"},
      {"ASCII to JIS", SjisToJis("plain text"), "plain text"},
      {"JIS escapes only on change", SjisToJis("\x8A\xBF\x8A\xBF" "a\xB1\xB2"), "\x1B$B\x34\x41\x34\x41\x1B(Ba\x1B(I\x31\x32\x1B(B"},
      {"emoji to Shift_JIS", Utf8ToSjis("a\xF0\x9F\x98\x80z"), "a??z"},
      {"lone lead to UTF-8", SjisToUtf8("ab\x82"), "ab"},
      {"lone lead to EUC", SjisToEuc("ab\x82"), "ab"},
      {"lone lead to JIS", SjisToJis("ab\x82"), "ab"},
      {"bad trail", SjisToUtf8("\x82\x20x"), "? x"},
      {"bad trail 0x7F", SjisToEuc(Bytes({0x82, 0x7F})), "?\x7F"},
      {"unmapped pair", SjisToUtf8(Bytes({0x85, 0x40})), "?"},
      {"IBM row has no EUC form", SjisToEuc(Bytes({0xFA, 0x40})), "?"},
      {"JIS kanji to UTF-8", JisToUtf8("\x1B$B\x34\x41\x1B(B"), kanji},
      {"JIS Roman to Shift_JIS", JisToSjis("\x1B(Jab"), "ab"},
      {"JIS X 0212 to EUC", JisToEuc("\x1B$(D\x30\x21\x1B(B"), Bytes({0x8F, 0xB0, 0xA1})},
      {"JIS X 0212 to Shift_JIS", JisToSjis("\x1B$(D\x30\x21\x1B(B"), "?"},
      {"JIS truncated pair", JisToUtf8("\x1B$B\x34"), ""},
      {"EUC truncated", EucToSjis(Bytes({'a', 0xB4})), "a"},
      {"EUC X 0212 truncated", EucToUtf8(Bytes({'a', 0x8F, 0xB0})), "a"},
      {"UTF-8 stray continuation", Utf8ToSjis("a\x80z"), "a?z"},
      {"UTF-8 truncated", Utf8ToSjis("a\xE6\xBC"), "a"},
      {"UTF-8 above U+10FFFF", Utf8ToEuc("\xF4\x90\x80\x80!"), "?!"},
      {"UTF-8 broken sequence", Utf8ToEuc("\xE6" "ab"), "?ab"},
      {"UTF-8 to JIS", Utf8ToJis(kanji + "x"), "\x1B$B\x34\x41\x1B(Bx"},
      {"private use mapped", Utf8ToSjis(Utf8Of(0xE000)), Bytes({0xF0, 0x40})},
      {"private use dropped", Utf8ToSjis(Utf8Of(0xE758) + "a"), "a"},
      {"private use in EUC", Utf8ToEuc(Utf8Of(0xE758)), "?"},
      {"lone surrogate", Utf16ToUtf8(u"\xD800" "a"), "?a"},
      {"by name", ConvertEncoding("\xB1", EncodingFromName("sjis"), EncodingFromName("euc")), Bytes({0x8E, 0xB1})},
      {"local text", LocalText("\xE6\xBC\xA2", 0), "\x8A\xBF"},
      {"terminal text", ToTerminalText("\x8A\xBF", 0), kanji},
      {"local text EUC", LocalText(kanji, 1), Bytes({0xB4, 0xC1})},
      {"local text UTF-8", LocalText(kanji, 2), kanji},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
  // "UTF8" without the hyphen is not accepted as a name.
  EXPECT_EQ(EncodingFromName("UTF8"), ENCODING_UNKNOWN);
}
