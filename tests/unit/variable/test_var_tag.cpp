#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <vector>

#include "encoding/Encoding.h"
#include "system/CDynamicVariables.h"
#include "variable/CVarTag.h"

using namespace virelle;
namespace fs = std::filesystem;

namespace {

class VarTagTest : public ::testing::Test {
 protected:
  // The sink stores each (level, text) pair, so tests can check both how many messages arrived and
  // their exact wording.
  VarTagTest() : sink([this](int level, std::string_view line) { log.emplace_back(level, std::string(line)); }) {
    // Gives the store the same quote character the interpreter uses, so Compute calls on tag
    // results read 'x' as a literal.
    variables.AddQuote('\'');
  }

  void Run(CVarTag::Attributes attributes) {
    // charset is read at every Run, so changing the field between calls changes how later messages
    // are logged.
    CVarTag::Context context{variables, random, sink, "main.iet", 12, charset};
    tag.Run(attributes, context);
  }
  std::string Get(const std::string& name) { return variables.GetString(name); }
  bool Has(const std::string& name) { return variables.Find(name) != nullptr; }

  CKelVariables variables;
  // The fixed seed makes the random draws repeatable from run to run.
  std::mt19937 random{12345};
  std::vector<std::pair<int, std::string>> log;
  CVarTag::LogSink sink;
  CVarTag tag;
  // With charset 0, messages arrive as Shift_JIS, which is why tests pass them through SjisToUtf8
  // before comparing.
  int charset = 0;
};

}  // namespace

// When data and system are both given, data wins. A system name nobody registered, or neither
// attribute, assigns nothing and logs nothing.
TEST_F(VarTagTest, DataAssignsTextAndWinsOverSystem) {
  Run({{"name", "a"}, {"data", "01"}, {"system", "os"}});
  EXPECT_EQ(Get("a"), "01");
  EXPECT_TRUE(variables.Find("a")->IsString());
  EXPECT_EQ(variables.Compute("a == 1"), "0");  // a text operand makes == compare texts
  EXPECT_EQ(variables.Compute("a + 0 == 1"), "1");
  Run({{"name", "b"}, {"system", "no_such_function"}});
  Run({{"name", "b"}});
  EXPECT_FALSE(Has("b"));
  EXPECT_TRUE(log.empty());
}

// When local is 1, only the innermost scope is searched, so x in the main map counts as missing
// (r2, r5). With local absent, "0" or empty, a name in either the scope or the main map counts
// (r1, r3, r4, r6).
TEST_F(VarTagTest, VarExistArrayLengthFind) {
  variables.SetInt("x", 1);
  Run({{"name", "r1"}, {"system", "var_exist"}, {"target", "x"}});
  Run({{"name", "r2"}, {"system", "var_exist"}, {"target", "x"}, {"local", "1"}});
  Run({{"name", "r3"}, {"system", "var_exist"}, {"target", "x"}, {"local", "0"}});
  variables.PushScope()->SetString("p", "v");
  Run({{"name", "r4"}, {"system", "var_exist"}, {"target", "p"}, {"local", ""}});
  Run({{"name", "r5"}, {"system", "var_exist"}, {"target", "x"}, {"local", "1"}});
  Run({{"name", "r6"}, {"system", "var_exist"}, {"target", "p"}});
  variables.PopScope();
  EXPECT_EQ(Get("r1") + Get("r2") + Get("r3") + Get("r4") + Get("r5") + Get("r6"), "101101");

  // array only sets name.size, to 0.
  Run({{"name", "arr"}, {"system", "array"}});
  EXPECT_EQ(Get("arr.size"), "0");
  // length counts bytes, so this four-byte source gives 4.
  Run({{"name", "len"}, {"system", "length"}, {"source", "\x82\xA0\x82\xA2"}});
  EXPECT_EQ(variables.GetInt("len"), 4);
  // find gives the zero-based byte offset of the first match: "ca" starts at 2 in "abcabc". It
  // gives -1 when there is no match.
  Run({{"name", "f1"}, {"system", "find"}, {"source", "abcabc"}, {"string", "ca"}});
  Run({{"name", "f2"}, {"system", "find"}, {"source", "abc"}, {"string", "x"}});
  EXPECT_EQ(Get("f1") + "/" + Get("f2"), "2/-1");
}

// Both min and max are inclusive: 2000 draws in 1..6 must hit every face. Without bounds the range
// is 0..65535, and the largest draw must pass 60000.
TEST_F(VarTagTest, RandomRanges) {
  bool seen[7] = {};
  for (int i = 0; i < 2000; ++i) {
    Run({{"name", "r"}, {"system", "random"}, {"min", "1"}, {"max", "6"}});
    const int r = variables.GetInt("r");
    ASSERT_TRUE(r >= 1 && r <= 6) << r;
    seen[r] = true;
  }
  for (int v = 1; v <= 6; ++v) EXPECT_TRUE(seen[v]) << v;
  int largest = 0;
  for (int i = 0; i < 2000; ++i) {
    Run({{"name", "r"}, {"system", "random"}});
    const int r = variables.GetInt("r");
    ASSERT_TRUE(r >= 0 && r <= 65535) << r;
    largest = std::max(largest, r);
  }
  EXPECT_GT(largest, 60000);
  // Reversed and degenerate ranges must not fault.
  const CVarTag::Attributes reversed[] = {
      {{"name", "r"}, {"system", "random"}, {"min", "6"}, {"max", "1"}},
      {{"name", "r"}, {"system", "random"}, {"min", "1"}, {"max", "0"}},
      {{"name", "r"}, {"system", "random"}, {"min", "-2147483648"}, {"max", "2147483647"}},
  };
  for (const auto& attributes : reversed) {
    Run(attributes);
    // Only requires the result to lie between the two bounds, whichever of them is larger.
    const long long low = std::min(CVarTag::Number(attributes, "min"), CVarTag::Number(attributes, "max"));
    const long long high = std::max(CVarTag::Number(attributes, "min"), CVarTag::Number(attributes, "max"));
    EXPECT_GE(variables.GetInt("r"), low);
    EXPECT_LE(variables.GetInt("r"), high);
  }
}

// position and length count bytes from 0, so position 2 with length 3 of "abcde" gives "cde".
// Position 2 with length 4 overruns the end, and a negative position logs the same level-1
// message. In both cases nothing is assigned.
TEST_F(VarTagTest, SubstrAndItsMessage) {
  Run({{"name", "s"}, {"system", "substr"}, {"source", "abcde"}, {"position", "2"}, {"length", "3"}});
  EXPECT_EQ(Get("s"), "cde");
  Run({{"name", "t"}, {"system", "substr"}, {"source", "abcde"}, {"position", "2"}, {"length", "4"}});
  Run({{"name", "t"}, {"system", "substr"}, {"source", "abcde"}, {"position", "-1"}, {"length", "1"}});
  EXPECT_FALSE(Has("t"));
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].first, 1);
  EXPECT_EQ(SjisToUtf8(log[0].second),
            "main.iet(12): positionパラメータとlengthパラメータの合計が、sourceパラメータの長さを超えています。");
  EXPECT_EQ(log[1], log[0]);
  charset = 2;  // a UTF-8 game logs the message unconverted
  // 0 + 1 is more than the empty source's length of 0.
  Run({{"name", "t"}, {"system", "substr"}, {"source", ""}, {"position", "0"}, {"length", "1"}});
  EXPECT_EQ(log.back().second,
            "main.iet(12): positionパラメータとlengthパラメータの合計が、sourceパラメータの長さを超えています。");
}


// By default explode splits on commas and treats backslash as the escape. An escaped comma stays
// in its part without the backslash, and empty parts are kept. Parts go to name.0, name.1 and so
// on, with the count in name.size. implode joins name.0 up to name.size - 1 with the delimiter,
// which defaults to a comma. It does not re-escape, so j2 no longer shows which commas were
// escaped.
TEST_F(VarTagTest, ImplodeAndExplode) {
  Run({{"name", "e"}, {"system", "explode"}, {"source", "a,b\\,c,,d"}});
  EXPECT_EQ(variables.GetInt("e.size"), 4);
  EXPECT_EQ(Get("e.0") + "|" + Get("e.1") + "|" + Get("e.2") + "|" + Get("e.3"), "a|b,c||d");
  Run({{"name", "j"}, {"system", "implode"}, {"source", "e"}, {"delimiter", "+"}});
  EXPECT_EQ(Get("j"), "a+b,c++d");
  Run({{"name", "j2"}, {"system", "implode"}, {"source", "e"}});
  EXPECT_EQ(Get("j2"), "a,b,c,,d");

  struct Case { CVarTag::Attributes attributes; std::vector<std::string> parts; };
  // Empty source gives one empty part, and a trailing delimiter gives a trailing empty part.
  // Delimiters may be longer than one byte. The escape attribute replaces the backslash, and an
  // empty escape turns escaping off. A lone escape at the very end is dropped.
  const Case cases[] = {
      {{{"source", ""}}, {""}},
      {{{"source", "a::b::"}, {"delimiter", "::"}}, {"a", "b", ""}},
      {{{"source", "a,b"}, {"delimiter", ""}}, {"a,b"}},  // an empty delimiter never splits
      {{{"source", "a|,b"}, {"escape", "|"}}, {"a,b"}},
      {{{"source", "a\\,b"}, {"escape", ""}}, {"a\\", "b"}},
      {{{"source", "a\\\nb"}, {"delimiter", "\n"}}, {"a", "b"}},  // an escape before a line feed is only dropped
      {{{"source", "\x83\x5C,x"}}, {"\x83\x5C", "x"}},              // a trail byte 0x5C is no escape
      {{{"source", "\x81\x40@y"}, {"delimiter", "@"}}, {"\x81\x40", "y"}},  // nor a delimiter
      {{{"source", "end\\"}}, {"end"}},
  };
  for (const Case& c : cases) {
    CVarTag::Attributes attributes = c.attributes;
    attributes["name"] = "p";
    attributes["system"] = "explode";
    Run(attributes);
    // Only indexes below p.size are checked, so parts left over from a longer earlier split do not
    // matter.
    ASSERT_EQ(variables.GetInt("p.size"), static_cast<int>(c.parts.size())) << c.attributes.at("source");
    for (std::size_t k = 0; k < c.parts.size(); ++k)
      EXPECT_EQ(Get("p." + std::to_string(k)), c.parts[k]) << c.attributes.at("source");
  }

  // Imploding an array with size 0 still assigns an empty string.
  Run({{"name", "empty"}, {"system", "array"}});
  Run({{"name", "j3"}, {"system", "implode"}, {"source", "empty"}});
  EXPECT_TRUE(Has("j3"));
  EXPECT_EQ(Get("j3"), "");
  // With no source attribute, neither function assigns anything, not even j4.size.
  Run({{"name", "j4"}, {"system", "implode"}});
  Run({{"name", "j4"}, {"system", "explode"}});
  EXPECT_FALSE(Has("j4"));
  EXPECT_FALSE(Has("j4.size"));
  variables.SetInt("huge.size", 2147483647);  // a corrupt count stays bounded
  Run({{"name", "j5"}, {"system", "implode"}, {"source", "huge"}, {"delimiter", ""}});
  EXPECT_EQ(Get("j5"), "");
}

// Successful conversions write nothing to the log.
TEST_F(VarTagTest, EncodingFunctionsAndMessages) {
  const std::string sjis = "\x82\xA0\xB1";  // hiragana a, half-width katakana a
  const std::string utf8 = "\xE3\x81\x82\xEF\xBD\xB1";
  Run({{"name", "u"}, {"system", "to_utf8"}, {"source", sjis}});
  Run({{"name", "s"}, {"system", "to_sjis"}, {"source", utf8}});
  Run({{"name", "e"}, {"system", "convert_encoding"}, {"from", "sjis"}, {"to", "euc"}, {"source", sjis}});
  Run({{"name", "j"}, {"system", "convert_encoding"}, {"from", "utf8"}, {"to", "jis"}, {"source", utf8}});
  EXPECT_EQ(Get("u"), utf8);
  EXPECT_EQ(Get("s"), sjis);
  EXPECT_EQ(Get("e"), "\xA4\xA2\x8E\xB1");
  EXPECT_EQ(Get("j"), "\x1B$B\x24\x22\x1B(I\x31\x1B(B");
  EXPECT_TRUE(log.empty());

  const CVarTag::Attributes failing[] = {
      {{"name", "x"}, {"system", "convert_encoding"}, {"to", "euc"}},
      {{"name", "x"}, {"system", "convert_encoding"}, {"from", "sjis"}, {"to", "sjis"}},
      {{"name", "x"}, {"system", "convert_encoding"}, {"from", "sjis"}, {"to", "latin1"}},
      {{"name", "x"}, {"system", "convert_encoding"}, {"from", "latin1"}, {"to", "sjis"}},
  };
  // Each of these assigns nothing and logs one level-1 message. A missing from or to gets its own
  // message. The sjis-to-sjis case logs the same message as an unknown target.
  for (const auto& attributes : failing) Run(attributes);
  EXPECT_FALSE(Has("x"));
  ASSERT_EQ(log.size(), 4u);
  const char* expected[] = {
      "main.iet(12): [var system=\"convert_encoding\"] 変換元文字コード(from)または変換先文字コード(to)の指定がありません。",
      "main.iet(12): [var system=\"convert_encoding\"] 変換先文字コード(to)に未知の文字コードが指定されています。",
      "main.iet(12): [var system=\"convert_encoding\"] 変換先文字コード(to)に未知の文字コードが指定されています。",
      "main.iet(12): [var system=\"convert_encoding\"] 変換元文字コード(from)に未知の文字コードが指定されています。",
  };
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(log[i].first, 1);
    EXPECT_EQ(SjisToUtf8(log[i].second), expected[i]);
  }
}

TEST_F(VarTagTest, TextCodecs) {
  struct Case { const char* system; CVarTag::Attributes attributes; std::string expected; };
  const std::string key20(20, '\x0b');
  const Case cases[] = {
      {"character_reference_to_utf8", {{"source", "x&#12354;y&#x3042;z&#X41;"}}, "x\xE3\x81\x82y\xE3\x81\x82zA"},
      {"character_reference_to_utf8", {{"source", "&#65601;|&#;|&#x;|&amp;|&#65"}}, "A|&#;|&#x;|&amp;|A"},
      {"url_encode", {{"source", "a b/~-._\x82\xA0"}}, "a%20b%2F~-._%82%A0"},
      {"url_decode", {{"source", "a+b%2F%e3%81%82"}}, "a b/\xE3\x81\x82"},
      {"url_decode", {{"source", "100%zz%4"}}, "100%zz\x04"},
      {"url_decode", {{"source", "end%"}}, "end"},
      {"base64_encode", {{"source", ""}}, ""},
      {"base64_encode", {{"source", "f"}}, "Zg=="},
      {"base64_encode", {{"source", "fo"}}, "Zm8="},
      {"base64_encode", {{"source", "foobar"}}, "Zm9vYmFy"},
      {"hmac_sha1_base64", {{"key", key20}, {"message", "Hi There"}}, "thcxhlUFcmTii8C2+zeMjvFGvgA="},
      {"hmac_sha1_base64",
       {{"key", std::string(80, '\xaa')}, {"message", "Test Using Larger Than Block-Size Key - Hash Key First"}},
       "qkrl4VJy0A6VcFY3zoo7Ve1AIRI="},
      {"hmac_sha1_base64", {{"key", std::string(19, 'k')}, {"message", "m"}}, ""},
      {"os", {}, "windows"},
  };
  for (const Case& c : cases) {
    CVarTag::Attributes attributes = c.attributes;
    attributes["name"] = "r";
    attributes["system"] = c.system;
    // Presetting r to "stale" proves that each call overwrote it, even where the expected result
    // is empty.
    variables.SetString("r", "stale");
    Run(attributes);
    EXPECT_EQ(Get("r"), c.expected) << c.system << " " << (c.attributes.count("source") ? c.attributes.at("source") : "");
  }
}

// unixtime must fall within 5 seconds after the test's own clock read. date fills the year, month,
// day, hour, minute and second fields under the given name, and a seconds value of 60 is accepted.
TEST_F(VarTagTest, DateAndTime) {
  const long long before = std::time(nullptr);
  Run({{"name", "now"}, {"system", "unixtime"}});
  Run({{"name", "d"}, {"system", "date"}});
  EXPECT_GE(variables.GetInt("now"), before);
  EXPECT_LE(variables.GetInt("now"), before + 5);
  EXPECT_GE(variables.GetInt("d.year"), 2024);
  EXPECT_TRUE(variables.GetInt("d.month") >= 1 && variables.GetInt("d.month") <= 12);
  EXPECT_TRUE(variables.GetInt("d.day") >= 1 && variables.GetInt("d.day") <= 31);
  EXPECT_TRUE(variables.GetInt("d.hour") >= 0 && variables.GetInt("d.hour") <= 23);
  EXPECT_TRUE(variables.GetInt("d.minute") >= 0 && variables.GetInt("d.minute") <= 59);
  EXPECT_TRUE(variables.GetInt("d.second") >= 0 && variables.GetInt("d.second") <= 60);

  struct Case { const char* format; const char* expected; };
  const Case cases[] = {
      {"", "2012/02/03 04:05:06"},           {"yyyy-M-d", "2012-2-3"},
      {"yy.MM.dd h:m:s", "12.02.03 4:5:6"},  {"d d dd", "d d 03"},
      {"hh:mm", "04:05"},                    {"M/d h", "2/3 4"},
  };
  // An empty format gives the default pattern shown. Two-letter hour, minute and date fields are
  // zero-padded, one-letter ones are not, and yy keeps the last two digits of the year.
  for (const Case& c : cases) EXPECT_EQ(FormatDate(c.format, 2012, 2, 3, 4, 5, 6), c.expected) << c.format;
}

TEST_F(VarTagTest, FileQueries) {
  // Builds a fresh tree under the build directory with a game folder and a save folder, and
  // removes any copy left by an earlier run first.
  const fs::path root = fs::path(VIRELLE_BINARY_DIR) / "test_var_tag_files";
  fs::remove_all(root);
  fs::create_directories(root / "game");
  fs::create_directories(root / "save");
  std::ofstream(root / "game" / "empty.bin").close();
  std::ofstream(root / "game" / "digits.txt") << "123456789";
  std::ofstream(root / "save" / "slot.dat") << "s";
  std::tm when{};
  // tm_year counts from 1900 and tm_mon from 0, so this is 2012-02-03 12:00 local time. A tm_isdst
  // of -1 lets mktime decide whether daylight saving applies.
  when.tm_year = 112;
  when.tm_mon = 1;
  when.tm_mday = 3;
  when.tm_hour = 12;
  when.tm_isdst = -1;
  const auto written = std::chrono::system_clock::from_time_t(std::mktime(&when));
  // file_clock::from_sys turns the system-clock time into the file clock, so the file's
  // modification time is that local noon.
  fs::last_write_time(root / "save" / "slot.dat", std::chrono::file_clock::from_sys(written));

  const fs::path previous = fs::current_path();
  auto& registry = CDynamicVariables::GetInstance();
  const std::string oldGame = registry.GetString("GameDataPath"), oldSave = registry.GetString("SaveDataPath");
  registry.SetString("GameDataPath", (root / "game").string());
  registry.SetString("SaveDataPath", (root / "save").string());
  fs::current_path(root / "game");

  // Without save, the name is looked up in the working (game) folder; with save set to 1 it is
  // looked up in the save folder. That gives 1, 0, 1, 0.
  Run({{"name", "e1"}, {"system", "file_exist"}, {"file", "digits.txt"}});
  Run({{"name", "e2"}, {"system", "file_exist"}, {"file", "slot.dat"}});
  Run({{"name", "e3"}, {"system", "file_exist"}, {"file", "slot.dat"}, {"save", "1"}});
  Run({{"name", "e4"}, {"system", "file_exist"}, {"file", "digits.txt"}, {"save", "1"}});
  EXPECT_EQ(Get("e1") + Get("e2") + Get("e3") + Get("e4"), "1010");
  // Looking in the save folder must leave the working directory where it was.
  EXPECT_EQ(fs::current_path(), root / "game");  // back in the game folder

  // file_update_time formats the modification time in local time with the same patterns as
  // FormatDate. For a missing file it assigns the noexist attribute's text.
  Run({{"name", "t1"}, {"system", "file_update_time"}, {"file", "slot.dat"}, {"format", "yyyy-M-d"}});
  Run({{"name", "t2"}, {"system", "file_update_time"}, {"file", "slot.dat"}});
  Run({{"name", "t3"}, {"system", "file_update_time"}, {"file", "none.dat"}, {"noexist", "never"}});
  EXPECT_EQ(Get("t1"), "2012-2-3");
  EXPECT_EQ(Get("t2"), "2012/02/03 12:00:00");
  EXPECT_EQ(Get("t3"), "never");

  struct Case { CVarTag::Attributes attributes; const char* expected; };
  // file_crc gives the CRC-32 as lowercase hex with no prefix by default. For "123456789" that is
  // the usual check value cbf43926. caps and zerox change the case and add "0x". An empty file
  // gives "0" and a missing file gives "".
  const Case cases[] = {
      {{{"file", "empty.bin"}}, "0"},
      {{{"file", "digits.txt"}}, "cbf43926"},
      {{{"file", "digits.txt"}, {"caps", "1"}, {"zerox", "1"}}, "0xCBF43926"},
      {{{"file", "digits.txt"}, {"caps", "0"}, {"zerox", "1"}}, "0xcbf43926"},
      {{{"file", "missing.bin"}}, ""},
  };
  for (const Case& c : cases) {
    CVarTag::Attributes attributes = c.attributes;
    attributes["name"] = "crc";
    attributes["system"] = "file_crc";
    Run(attributes);
    EXPECT_EQ(Get("crc"), c.expected) << c.attributes.at("file");
  }

  // Puts back the working directory and both registry paths before removing the tree.
  fs::current_path(previous);
  registry.SetString("GameDataPath", oldGame);
  registry.SetString("SaveDataPath", oldSave);
  fs::remove_all(root);
}

// Register adds a system name at run time. The handler receives the attributes, the target
// variable name and the Context, and writes its result through context.variables.
TEST_F(VarTagTest, LaterSubsystemsRegisterTheirQueries) {
  EXPECT_FALSE(tag.IsRegistered("screen_width"));
  tag.Register("screen_width", [](const CVarTag::Attributes&, const std::string& name, CVarTag::Context& c) {
    c.variables.SetInt(name, 1280);
  });
  EXPECT_TRUE(tag.IsRegistered("screen_width"));
  Run({{"name", "w"}, {"system", "screen_width"}});
  EXPECT_EQ(variables.GetInt("w"), 1280);
}
