#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/CKelParser.h"
#include "script/ScanVectors.h"
#include "ScriptTestUtil.h"

namespace virelle {
namespace {

using testing_script::MakeIni;
using testing_script::ParseToStrings;
using Blocks = std::vector<std::string>;

// Disables line tags so plain lines are texts.
const std::string kNoLineTags = "[&linetag allow=0]";
const std::string kInvalid = "E1:不正なタグです。";

struct SyntaxCase {
  const char* what;
  std::string script;
  Blocks expected;
};

class SyntaxTable : public ::testing::TestWithParam<SyntaxCase> {};

TEST_P(SyntaxTable, ProducesBlocks) {
  const SyntaxCase& c = GetParam();
  EXPECT_EQ(ParseToStrings(c.script), c.expected) << c.what;
}

// Shift_JIS bytes: 0x95 0x5C is a character whose trail byte is a backslash, 0x83 0x5B
// one whose trail byte is '['; 0x82 0xA0 is a plain kana.
const SyntaxCase kSyntaxCases[] = {
    {"empty file", "", {}},
    {"label only", "*start", {"L1:start"}},
    {"label line carries the next line", "*start\n", {"L2:start"}},
    {"label keeps blanks and symbols", "* a b;[x]\n", {"L2: a b;[x]"}},
    {"empty label", "*\n[t]", {"G2:t"}},
    {"text line starting with a multibyte character", "\x82\xa0 abc\n", {"T2:あ abc"}},
    {"tag with valueless attribute first", "[tag a b=1]", {"G1:tag{a=,b=1}"}},
    {"blanks around equals", "[tag a = 1 b =\"2\"]", {"G1:tag{a=1,b=2}"}},
    {"quoted value with bracket, blanks, line feed", "[t v=\"x ]\n y\"]", {"G2:t{v=x ]\n y}"}},
    {"quoted value escapes", "[t v=\"a\\\"b\\\\c\"]", {"G1:t{v=a\"b\\c}"}},
    {"empty quoted value", "[t v=\"\"]", {"G1:t{v=}"}},
    {"bare value with bracket and equals", "[t v=a[b=c]", {"G1:t{v=a[b=c}"}},
    {"bare value escapes", "[t v=a\\]b\\ c]", {"G1:t{v=a]b c}"}},
    {"later attribute replaces", "[t a=1 a=2]", {"G1:t{a=2}"}},
    {"attributes come sorted, the last of a name kept", "[t c=1 a=2 b=3 a=4]", {"G1:t{a=4,b=3,c=1}"}},
    {"valueless attribute before close", "[t a]", {"G1:t{a=}"}},
    {"names are case-sensitive", "[Tag A=1 a=2]", {"G1:Tag{A=1,a=2}"}},
    {"tag over several lines takes its closing line", "[t\n a=1\n\n b=2\n]", {"G5:t{a=1,b=2}"}},
    {"adjacent attributes after quote", "[t a=\"1\"b=2]", {"G1:t{a=1,b=2}"}},
    {"text, @, text", kNoLineTags + "\nab@cd\n", {"T2:ab", "G2:@", "T3:cd"}},
    {"@ at a token start", "@ [t]", {"G1:@", "G1:t"}},
    {"label after a tag on the same line", "[a]*lab\n", {"G1:a", "L2:lab"}},
    {"star, slashes and semicolon inside a text", kNoLineTags + "\nx*y//z;w\n", {"T3:x*y//z;w"}},
    {"blanks inside and after a text", kNoLineTags + "\n  a b  \n", {"T3:a b  "}},
    {"comments", "; c\n// c [x]\n/* a\n[y] b */[t]\n", {"G4:t"}},
    {"comment after a tag", "[a];[b]\n[c]", {"G1:a", "G2:c"}},
    {"text ends at a tag, tag ends the line", kNoLineTags + "\nab[t]\n[u]", {"T2:ab", "G2:t", "G3:u"}},
    {"escaped line feed joins a text", kNoLineTags + "\nab\\\ncd\n[x]", {"T3:ab\ncd", "G3:x"}},
    {"escaped bracket inside a text", kNoLineTags + "\na\\[b\\@c\n", {"T3:a[b@c"}},
    {"backslash starts a text", "\\*not label\n", {"T2:*not label"}},
    {"backslash then bracket is an empty text", "\\[t]", {"G1:t"}},
    {"backslash at the end is dropped", kNoLineTags + "\nab\\", {"T2:ab"}},
    {"Shift_JIS trail bytes are not syntax",
     kNoLineTags + "\n\x95\x5c[\x83\x5b a=\x95\x5c b=\"\x83\x5b\"]\x83\x5bx\n",
     {"T2:表", "G2:ゼ{a=表,b=ゼ}", "T3:ゼx"}},
    {"Shift_JIS trail byte ends no label", "*\x95\x5c\x83\x5b\n", {"L2:表ゼ"}},
    {"lua raw block",
     "[lua a=1]\nif t[1] then [/x] end -- [t]\n[/lua]*l\n",
     {"G3:lua{a=1,script=\nif t[1] then [/x] end -- [t]\n}", "L4:l"}},
    {"lua block open at the end", "[lua]\nx = 1\n", {}},
    {"lua body follows the last script attribute", "[lua z=1 script=p b=2 script=q]x[/lua]",
     {"G1:lua{b=2,script=qx,z=1}"}},
    {"lua close needs the exact name", "[lua]a[/lu][/lua]", {"G1:lua{script=a[/lu]}"}},
    {"[] is one error", "[]", {kInvalid}},
    {"[ ] is one error", "[ ]", {kInvalid}},
    {"empty bare value", "[t a=]", {kInvalid}},
    {"empty attribute name before equals", "[t =x y]z\n", {kInvalid, "T2:z"}},
    {"missing closing quote", "[t a=\"x", {kInvalid}},
    {"tag open at the end", "[t a", {kInvalid}},
    {"bracket where a name is expected", "[[t]", {kInvalid, "G1:t"}},
    {"bracket inside the attributes", "[t a=1 [u]", {kInvalid, "G1:u"}},
    {"scanning goes on after an error", "[t a=]\n[u]", {kInvalid, "G2:u"}},
    {"missing required attribute",
     "[lyc id=1]",
     {"E1:[ERROR] タグ lyc の必須パラメータ file が見つかりません。このタグは無視されます。"}},
    {"first missing required attribute is named",
     "\n[lytween id=1 to=2]",
     {"E2:[ERROR] タグ lytween の必須パラメータ from が見つかりません。このタグは無視されます。"}},
    {"complete required attributes", "[lyc id=1 file=a]", {"G1:lyc{file=a,id=1}"}},
    {"NUL ends the text", std::string("[a]\0[b]", 7), {"G1:a"}},
};

INSTANTIATE_TEST_SUITE_P(Script, SyntaxTable, ::testing::ValuesIn(kSyntaxCases));

TEST(ScriptParser, CrLfGivesTheSameBlocksAsLf) {
  const std::string lf =
      "*start\n[t a=1\n b=\"x\ny\"]\n" + kNoLineTags + "\nhello\\\nworld\nab@cd\n[lua]\nx\n[/lua]\n\n; c\n[u]";
  std::string crlf;
  for (char c : lf) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  const Blocks expected = ParseToStrings(lf);
  EXPECT_EQ(ParseToStrings(crlf), expected);
  for (const std::string& block : ParseToStrings(crlf)) EXPECT_EQ(block.find('\r'), std::string::npos) << block;
  EXPECT_EQ(expected.size(), 8u);
}

// The block scans have a wide form chosen at run time and a narrow one that every
// machine runs: both must read every script alike, wherever its bytes fall in a block.
TEST(ScriptParser, NarrowVectorPathsReadScriptsAsTheWideOnesDo) {
  const std::string kana = "\x82\xa0\x83\x5b\x95\x5c";
  const std::string scene = "*s\r\n[lyc id=bg1 file=\"image/bg1.png\" x=0]\r\n\x81\x75" + kana + kana + kana + kana +
                            "[l]\r\n" + kana + "@" + kana + "\r\n[se id=1  file = \"a b\" loop]\r\n\r\n[t\na=1]" +
                            kNoLineTags + "x\\[y\n";
  std::vector<std::pair<std::string, int>> scripts;
  for (const SyntaxCase& c : kSyntaxCases) scripts.push_back({c.script, CHARSET_SJIS});
  for (int pad = 0; pad < 64; ++pad) {
    const std::string blanks(static_cast<std::size_t>(pad), ' ');
    // Escapes and delimiters at every place of a text's first block.
    const std::string text = kNoLineTags + "\n" + std::string(static_cast<std::size_t>(pad), 'a') + "\\[" + kana +
                             "\\@x@" + kana + "[l]\r\n";
    for (int charset : {CHARSET_SJIS, CHARSET_EUCJP, CHARSET_UTF8})
      scripts.push_back({blanks + scene + text + scene, charset});
  }
  std::vector<Blocks> wide;
  for (const auto& [script, charset] : scripts) wide.push_back(ParseToStrings(script, charset));
  script_scan::SetVectorLevel(script_scan::VECTOR_BASE);
  for (std::size_t i = 0; i < scripts.size(); ++i) EXPECT_EQ(ParseToStrings(scripts[i].first, scripts[i].second), wide[i]) << i;
  script_scan::SetVectorLevel(script_scan::VECTOR_AVX2);  // back to the best the machine has
}

TEST(ScriptParser, Utf8Scanning) {
  // In UTF-8 the same trail bytes are single characters: 0x5C escapes again.
  EXPECT_EQ(ParseToStrings("[&linetag allow=0]\n\xe3\x81\x82[t v=\xe3\x83\xbc]\n", CHARSET_UTF8),
            (Blocks{"T2:あ", "G2:t{v=ー}"}));
  EXPECT_EQ(ParseToStrings("[]", CHARSET_UTF8), (Blocks{kInvalid}));
  // A truncated character never swallows a CR or line feed.
  EXPECT_EQ(ParseToStrings("[&linetag allow=0]\nab\xe3\r\ncd\n", CHARSET_UTF8)[1], "T4:cd");
}

// Runs are searched in blocks of 16 and 64 bytes: a trailing byte '[' or '\\' must stay
// part of its character wherever it falls in a block, and a real delimiter must still act.
TEST(ScriptParser, MultibyteTrailBytesAtEveryOffset) {
  const std::string kana = "\x82\xa0";
  for (const std::string trail : {"\x83\x5b", "\x95\x5c", "\x81\x40"}) {
    for (int before = 0; before < 40; ++before) {
      std::string line;
      for (int i = 0; i < before; ++i) line += i % 3 == 0 ? std::string("a") : kana;
      line += trail + "b";
      CKelParser parser(nullptr);
      parser.Parse(kNoLineTags + "\n" + line + "[t v=" + line + "]\n" + line + "@" + line + "\n");
      const CScriptBlockArray& blocks = parser.GetBlocks();
      ASSERT_EQ(blocks.size(), 5u) << before;
      EXPECT_EQ(blocks[0]->name, line) << before;
      EXPECT_EQ(blocks[1]->Get("v"), line) << before;
      EXPECT_EQ(blocks[2]->name, line) << before;
      EXPECT_EQ(blocks[3]->name, "@") << before;
      EXPECT_EQ(blocks[4]->name, line) << before;
    }
  }
}

TEST(ScriptParser, LeadBytesOfEachCharacterSet) {
  struct Case {
    int charset;
    std::string script;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      // A broken UTF-8 lead takes the bytes after it, whatever they are, up to a line end.
      {CHARSET_UTF8, "\xe3[a]\n[t]", {"\xe3[a]", "t"}},
      {CHARSET_UTF8, "\xf0@[\n[t]", {"\xf0@[", "t"}},
      {CHARSET_UTF8, "x\xe3\x81\x82[t]", {"x\xe3\x81\x82", "t"}},
      // A lone continuation byte is a character of its own.
      {CHARSET_UTF8, "\x80[t]", {"\x80", "t"}},
      {CHARSET_EUCJP, "\xa4\xa2\xa4[b]\n", {"\xa4\xa2\xa4[b]"}},
      {CHARSET_SJIS, "\x82\xa0\\\x95\x5c\\x[t]", {"\x82\xa0\x95\x5cx", "t"}},
  };
  for (const Case& c : cases) {
    CKelParser parser(nullptr);
    parser.SetCharset(c.charset);
    parser.Parse("[&linetag allow=0]" + c.script);
    std::vector<std::string> names;
    for (const ScriptBlockPtr& block : parser.GetBlocks()) names.push_back(block->name);
    EXPECT_EQ(names, c.names) << c.script;
  }
}

TEST(ScriptParser, LineTags) {
  const auto ini = MakeIni("[chara]\n0=name\n1=face\n[Hello]\n0=who\n[lyc]\n0=id\n");
  const std::string missingSetting =
      "E2:[ERROR] スクリプト内にラインタグを見つけましたが、タグ設定ファイルに該当のタグの設定が見つからないか、"
      "不足しているため、無視されます。";
  struct Case {
    std::string script;
    Blocks expected;
  } cases[] = {
      {"Hello world\n", {"G2:Hello{who=world}"}},
      {"chara 1, smile\n", {"G2:chara{face=smile,name=1}"}},
      {"chara  1 ,\\,x \n", {"G2:chara{face=,x ,name=1 }"}},
      {"chara\n", {"G2:chara"}},
      {"chara   \n[t]", {"G2:chara", "G2:t"}},
      {"chara 1, smile, x\n", {missingSetting}},
      {"other 1\n", {missingSetting}},
      {"chara 1,", {"G1:chara{name=1}"}},
      {"\x82\xa0 1\n", {"T2:あ 1"}},
      {"[&linetag allow=0]\nchara 1, smile\n", {"T3:chara 1, smile"}},
      {"[&linetag allow=1 prefix=#]\n#chara 1\nchara 2\n#\n", {"G3:chara{name=1}", "T4:chara 2"}},
      {"[&linetag allow=1 prefix=#]\n\\#x\n", {"T3:#x"}},
      {"lyc 1\n", {"E2:[ERROR] タグ lyc の必須パラメータ file が見つかりません。このタグは無視されます。"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseToStrings(c.script, CHARSET_SJIS, ini), c.expected) << c.script;

  EXPECT_EQ(ParseToStrings("Hello world\n"),
            (Blocks{"E2:[ERROR] スクリプト内にラインタグを見つけましたが、タグ設定ファイルが見つからないため、"
                    "無視されます。"}));
}

TEST(ScriptParser, Directives) {
  struct Case {
    std::string script;
    Blocks expected;
  } cases[] = {
      {"[&linetag]", {"E1:[ERROR] タグ &linetag の必須パラメータ allow が見つかりません。このタグは無視されます。"}},
      {"[&autoinsert]",
       {"E1:[ERROR] タグ &autoinsert の必須パラメータ target が見つかりません。このタグは無視されます。"}},
      {"[&scpsupport mode=bad]", {"E1:[ERROR] &scpsupport modeパラメータが不正です。"}},
      {"[&scpsupport char=x]", {"E1:[ERROR] &scpsupport modeパラメータが不正です。"}},
      {"[&scpsupport]", {}},
      {"[&what]", {"E1:[ERROR] 未知のプリプロセッサが見つかりました。無視されます。"}},
      // Line end: after each text line, also one ending in "@", never after an inline tag.
      {kNoLineTags + "[&autoinsert target=lineend command=\"[l]\"]\nab\ncd[p]\nef@\n",
       {"T3:ab", "G3:l", "T3:cd", "G3:p", "T4:ef", "G4:@", "G5:l"}},
      // Line head: only before lines that begin with text.
      {kNoLineTags + "[&autoinsert target=linehead command=\"[h]\"]\nab\n[t]cd\n*x\n",
       {"G2:h", "T3:ab", "G3:t", "T4:cd", "L5:x"}},
      // Blank line: only lines that hold nothing (blanks count as nothing, comments do not).
      {"[&autoinsert target=blankline command=\"[b]\"]\n\n  \n;c\n[t]",
       {"G2:b", "G3:b", "G5:t"}},
      // An empty command switches an insertion off again.
      {kNoLineTags + "[&autoinsert target=lineend command=\"[l]\"]\na\n[&autoinsert target=lineend]\nb\n",
       {"T3:a", "G3:l", "T5:b"}},
      // An insertion that is itself a text line does not insert again.
      {kNoLineTags + "[&autoinsert target=linehead command=x]\nab\n", {"T2:x", "T3:ab"}},
      // A nested parse continues the line counter and leaves it as it was (the
      // directive itself spans two lines).
      {kNoLineTags + "[&autoinsert target=lineend command=\"[a]\n[b]\"]\nab\ncd\n",
       {"T4:ab", "G4:a", "G5:b", "T5:cd", "G5:a", "G6:b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseToStrings(c.script), c.expected) << c.script;
}

TEST(ScriptParser, EndOfTextCommandsByFinalCharacter) {
  // 0x81 0x42 is the Japanese full stop; its trail byte is an ASCII 'B'.
  const std::string rules = kNoLineTags +
                            "[&scpsupport mode=add command=\"[g]\"][&scpsupport mode=addsp char=\x81\x42 "
                            "command=\"[k1]\"][&scpsupport mode=add char=\x81\x42 command=\"[k2]\"]\n";
  EXPECT_EQ(ParseToStrings(rules + "ab\x81\x42\ncdB\nef[x]\n[&scpsupport mode=init]\ngh\n"),
            (Blocks{"T3:ab。", "G3:k1", "G3:k2", "T4:cdB", "G4:g", "T4:ef", "G4:x", "T7:gh"}));
  // End-of-text commands run before the line-end text.
  EXPECT_EQ(ParseToStrings(kNoLineTags + "[&scpsupport mode=add command=\"[g]\"]" +
                           "[&autoinsert target=lineend command=\"[l]\"]\nab\n"),
            (Blocks{"T3:ab", "G3:g", "G3:l"}));
}

TEST(ScriptParser, DirectivesAffectOnlyTheirOwnParser) {
  const auto ini = MakeIni("[Hello]\n0=who\n");
  EXPECT_EQ(ParseToStrings("[&linetag allow=0]\nHello world\n", CHARSET_SJIS, ini), (Blocks{"T3:Hello world"}));
  EXPECT_EQ(ParseToStrings("Hello world\n", CHARSET_SJIS, ini), (Blocks{"G2:Hello{who=world}"}));
}

TEST(ScriptParser, LineCounterResetsAfterParse) {
  CKelParser parser(nullptr);
  parser.Parse("[a]\n[b]\n");
  EXPECT_EQ(parser.GetLine(), 0);
  CScriptBlockArray blocks = parser.TakeBlocks();
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[1]->line, 2);
  EXPECT_TRUE(parser.GetBlocks().empty());
}

// Blocks share the ownership of their parse's storage, which is recycled once the
// last of them is gone: a later parse must start from clean blocks.
TEST(ScriptParser, BlocksOutliveTheParserAndRecycledStorageStartsClean) {
  CScriptBlockArray kept;
  {
    CKelParser parser(nullptr);
    std::string script;
    for (int i = 0; i < 3000; ++i) script += "[t a=" + std::to_string(i) + " b=\"x\"]";
    parser.Parse(script);
    kept = parser.TakeBlocks();
  }
  ASSERT_EQ(kept.size(), 3000u);
  EXPECT_EQ(kept[2999]->Get("a"), "2999");
  kept.clear();
  for (int round = 0; round < 2; ++round) {
    CKelParser parser(nullptr);
    parser.Parse(kNoLineTags + "\nhello\n*label\n");
    const CScriptBlockArray& blocks = parser.GetBlocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_TRUE(blocks[0]->IsText());
    EXPECT_TRUE(blocks[0]->attributes.empty());
    EXPECT_EQ(blocks[1]->name, "label");
    EXPECT_TRUE(blocks[1]->attributes.empty());
  }
}

}  // namespace
}  // namespace virelle
