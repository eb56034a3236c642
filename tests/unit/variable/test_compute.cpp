/*
 * Checks the script variable layer from the bottom up: how CVariant reads numbers out of text, how
 * CKelVariables::Compute evaluates literal expressions and then expressions over named variables,
 * and how the store handles its scope stack, its g./s. change flags and its two serialized forms.
 * Each test builds its own store, so no state carries over between tests. The save tests write a
 * record with CSerializer and read it into a second store, so Save/Load and SavePrefix/LoadValues
 * are only checked in pairs.
 */
#include <gtest/gtest.h>

#include <vector>

#include "save/CSerializer.h"
#include "variable/CKelVariables.h"

using namespace virelle;

namespace {

// The store as the interpreter creates it: the apostrophe quotes literals.
struct Store : CKelVariables {
  // Every quoted literal in the expressions below depends on this one quote character being
  // registered.
  Store() { AddQuote('\''); }
};

}  // namespace

// The table pins GetInt and IsNumber. GetInt reads a leading number and stops at the first
// character that does not fit it: "12ab" gives 12, "1.5" gives 1 and "0x1g" gives 1. IsNumber
// holds only when the whole text was read that way, so a leading space or plus sign makes it
// false. Empty text, "-" and "0X" count as numbers with the value 0. The results for out-of-range
// digits are fixed here exactly as the code yields them.
TEST(Variant, Conversions) {
  struct Case { const char* text; int number; bool isNumber; };
  const Case cases[] = {
      {"-5", -5, true},        {"12ab", 12, false},       {"abc", 0, false},     {"4294967296", -1, true},
      {"4294967295", -1, true}, {"0x1F", 31, true},        {"0X", 0, true},       {"", 0, true},
      {"-", 0, true},          {" 5", 5, false},          {"+5", 5, false},      {"1.5", 1, false},
      {"0x1g", 1, false},      {"2147483648", INT32_MIN, true}, {"-0x10", 0, false}, {"007", 7, true},
  };
  // Whatever GetInt makes of it, the text is kept exactly as given.
  for (const Case& c : cases) {
    CVariant v;
    v.SetString(c.text);
    EXPECT_EQ(v.GetInt(), c.number) << c.text;
    EXPECT_EQ(v.IsNumber(), c.isNumber) << c.text;
    EXPECT_TRUE(v.IsString());
    EXPECT_EQ(v.GetString(), c.text);
  }
  // A default CVariant reads as 0 and is not text.
  CVariant n;
  EXPECT_EQ(n.GetInt(), 0);
  EXPECT_FALSE(n.IsString());
  // After SetInt the text form is produced from the number on demand.
  n.SetInt(-42);
  EXPECT_EQ(n.GetString(), "-42");
  n.SetInt(7);  // the cached text must follow the new value
  EXPECT_EQ(n.GetString(), "7");
  // SetString switches back, so the integer now comes from the new text.
  n.SetString("9");
  EXPECT_EQ(n.GetInt(), 9);
}

// The table fixes the evaluator's rules. * / % bind tighter than + -, those bind tighter than < <=
// > >=, those tighter than == !=, and && binds tighter than ||. Minus goes left to right, so 10 -
// 2 - 3 is 5. Arithmetic wraps on overflow, division or remainder by zero gives 0, and literals
// past the int range clamp. + joins the operands when one is non-numeric text. Two operands in a
// row or a dangling operator give "". Input left after a complete expression is ignored when it
// starts with ')' or an unfinished quote.
TEST(Compute, ExpressionTable) {
  Store store;
  struct Case { const char* expression; const char* result; };
  const Case cases[] = {
      {"1 + 2 * 3", "7"},        {"(1 + 2) * 3", "9"},     {"10 - 2 - 3", "5"},      {"7 / 2", "3"},
      {"-7 % 3", "-1"},          {"0x1F + 1", "32"},       {"- 5", "-5"},            {"3 * -2", "-6"},
      {"'ab' + 1", "ab1"},       {"'5' + 1", "6"},         {"'' + 1", "1"},          {"'3' < '10'", "1"},
      {"'abc' == 'abc'", "1"},   {"-x", ""},               {"a b", ""},              {"1 2", ""},
      {"", ""},                  {"   ", ""},              {"0-x", "0"},             {"3 - -2", "5"},
      {"+4", "4"},               {"1 +", ""},              {"* 1", ""},              {"1 * * 2", ""},
      {"12ab", ""},              {"0x", "0"},              {"0xfF", "255"},          {"010", "10"},
      {"1 < 2 == 1", "1"},       {"1 || 0 && 0", "1"},     {"2 > 1 && 3 >= 3", "1"}, {"4 <= 3 || 2 != 2", "0"},
      {"'a\\'b'", "a\\'b"},      {"'abc", ""},             {"1 'abc", "1"},          {"'a' != 'b'", "1"},
      {"1 / 0", "0"},            {"1 % 0", "0"},           {"2147483647 + 1", "-2147483648"},
      {"-2147483648 / -1", "-2147483648"},                 {"-2147483648 % -1", "0"},
      {"65536 * 65536", "0"},    {"99999999999", "2147483647"}, {"-99999999999", "-2147483648"},
      {"((2))", "2"},            {"(1", "1"},              {"(1 + ) 2", ""},         {"1 ) 2", "1"},
      {"1 += 2", ""},            {"'x' 'y'", ""},          {"(3)(4)", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(store.Compute(c.expression), c.result) << c.expression;
}

TEST(Compute, TextVersusIntegerAndNames) {
  Store store;
  store.SetString("x", "01");  // as assigned by the var tag
  // x holds the text "01", so == compares texts and fails. Adding 0 first turns x into the number
  // 1.
  EXPECT_EQ(store.Compute("x == 1"), "0");
  EXPECT_EQ(store.Compute("x + 0 == 1"), "1");
  EXPECT_EQ(store.Compute("x == '01'"), "1");

  store.SetInt("i", 3);
  store.SetInt("flag3", 42);
  store.SetString("u", "_");
  store.SetString("a_b", "joined");
  // A parenthesised expression right after a name is evaluated and pasted into the name: flag(i)
  // reads flag3, and a(u)b reads a_b.
  EXPECT_EQ(store.Compute("flag(i)"), "42");
  EXPECT_EQ(store.Compute("a(u)b"), "joined");
  // flag(1+1) names flag2, which is unset and reads as 0, so the sum is 1. The read still creates
  // flag2.
  EXPECT_EQ(store.Compute("flag(1+1) + 1"), "1");
  ASSERT_NE(store.Find("flag2"), nullptr);  // created by the reference
  // A malformed expression inside the parentheses, or a quote inside a name, empties the whole
  // result.
  EXPECT_EQ(store.Compute("flag(1 +) + 1"), "");
  EXPECT_EQ(store.Compute("ab'c"), "");

  // Lone "!", "=", "&" and "|" are name characters.
  store.SetInt("!a", 5);
  store.SetInt("b=c", 6);
  // So this adds the two variables: 5 + 6 = 11.
  EXPECT_EQ(store.Compute("!a + b=c"), "11");
  // "a&b|c" is a single unset name. It reads as 0 and, like flag2, is created by the read.
  EXPECT_EQ(store.Compute("a&b|c"), "0");
  ASSERT_NE(store.Find("a&b|c"), nullptr);

  // A trail byte equal to '|' or '-' inside a Shift_JIS name does not end the name.
  store.SetInt("\x83\x7C\x83\x2D", 9);  // not valid text, only a byte pattern
  EXPECT_EQ(store.Compute("\x83\x7C\x83\x2D + 1"), "10");

  // Reading an unset g. name creates it, and that raises the global change flag. TakeGlobalChanged
  // clears the flag as it reports it.
  EXPECT_FALSE(store.TakeGlobalChanged());
  EXPECT_EQ(store.Compute("g.unset"), "0");
  EXPECT_TRUE(store.TakeGlobalChanged());
  EXPECT_FALSE(store.TakeGlobalChanged());
}

// Nesting depth has a cap somewhere between 150 and 100000 open parentheses. Past the cap the
// result is empty; below it, unclosed parentheses still evaluate. A flat chain of 20001 terms must
// succeed, so long chains are not cut off the way deep nesting is. An unfinished quote that ends
// in an escape, or in half of a two-byte character, gives "".
TEST(Compute, HostileInputStaysBounded) {
  Store store;
  EXPECT_EQ(store.Compute(std::string(100000, '(') + "1"), "");
  EXPECT_EQ(store.Compute(std::string(150, '(') + "1"), "1");
  std::string chain = "1";
  for (int i = 0; i < 20000; ++i) chain += " + 1";
  EXPECT_EQ(store.Compute(chain), "20001");
  EXPECT_EQ(store.Compute("'\\"), "");
  EXPECT_EQ(store.Compute("'\x81"), "");
}

// PushScope returns the new innermost scope, which takes the store's charset. Reads look in that
// scope first and then in the main map. SetString on the store always writes the main map, so x
// still reads "param" while the scope exists.
TEST(KelVariables, ScopesShadowReadsButSetsGoToTheMainMap) {
  Store store;
  store.SetCharset(2);
  store.SetString("x", "global");
  CKelVariables* macro = store.PushScope();
  EXPECT_EQ(macro->GetCharset(), 2);
  macro->SetString("x", "param");
  EXPECT_EQ(store.GetString("x"), "param");
  EXPECT_EQ(store.Compute("x"), "param");
  store.SetString("x", "changed");
  EXPECT_EQ(store.GetString("x"), "param");

  // Only the innermost scope is consulted.
  store.SetString("y", "outer-global");
  macro->SetString("y", "outer-local");
  // A second, empty scope hides the first entirely. y falls through to the main map, not to the
  // outer scope's value.
  store.PushScope();
  EXPECT_EQ(store.GetString("y"), "outer-global");
  store.PopScope();
  store.PopScope();
  store.PopScope();  // no scope left: nothing happens
  EXPECT_EQ(store.GetScope(), nullptr);
  EXPECT_EQ(store.GetString("x"), "changed");
  // Unlike Compute, GetInt returns 0 for a missing name without creating it.
  EXPECT_EQ(store.GetInt("missing"), 0);
  EXPECT_EQ(store.Find("missing"), nullptr);
}

// A g. name raises the global flag and an s. name raises the system flag. Writing a value equal to
// the current one raises neither.
TEST(KelVariables, ChangeFlags) {
  Store store;
  store.SetInt("g.a", 1);
  store.SetString("s.b", "x");
  store.SetInt("t.c", 1);
  EXPECT_TRUE(store.TakeGlobalChanged());
  EXPECT_TRUE(store.TakeSystemChanged());
  store.SetInt("g.a", 1);
  store.SetString("s.b", "x");
  EXPECT_FALSE(store.TakeGlobalChanged());
  EXPECT_FALSE(store.TakeSystemChanged());
  // The same value keeps the representation too.
  store.SetString("g.t", "01");
  store.TakeGlobalChanged();
  // The number 1 counts as equal to the text "01", so no flag is raised and the variable stays
  // text.
  store.SetInt("g.t", 1);
  EXPECT_FALSE(store.TakeGlobalChanged());
  EXPECT_TRUE(store.Find("g.t")->IsString());
  // A real change to g.a raises only the global flag.
  store.SetString("g.a", "2");
  EXPECT_TRUE(store.TakeGlobalChanged());
  EXPECT_FALSE(store.TakeSystemChanged());
  // Importing persistent values does not touch the flags.
  store.ImportValues({{"g.z", "5"}, {"s.z", "6"}});
  EXPECT_FALSE(store.TakeGlobalChanged());
  EXPECT_FALSE(store.TakeSystemChanged());
  // ExportPrefix maps every name with the prefix to its text, imported values included.
  auto globals = store.ExportPrefix("g.");
  EXPECT_EQ(globals, (std::map<std::string, std::string>{{"g.a", "2"}, {"g.t", "01"}, {"g.z", "5"}}));
}

// A slot record keeps plain variables as text, the scope stack with its charset, and the quote
// set, but no g., s. or t. variables. Load replaces the whole main map and raises no change flag.
TEST(KelVariables, SaveSlotRecordKeepsOnlySlotVariablesAndScopes) {
  Store store;
  store.SetCharset(2);
  store.SetInt("plain", 3);
  store.SetInt("g.keep", 1);
  store.SetInt("s.keep", 1);
  store.SetInt("t.tmp", 1);
  store.PushScope()->SetString("arg", "v");
  CSerializer writer;
  store.Save(writer);
  const auto bytes = writer.Finish();
  const std::vector<std::uint8_t> record(bytes.begin(), bytes.end());

  CKelVariables loaded;  // as after a load: a fresh store with the charset
  loaded.SetCharset(2);
  loaded.SetInt("later", 1);
  loaded.SetInt("g.other", 1);
  loaded.TakeGlobalChanged();
  CSerializer reader;
  reader.SetRecord(record.data(), static_cast<std::uint32_t>(record.size()));
  loaded.Load(reader);
  EXPECT_EQ(loaded.Find("later"), nullptr);
  EXPECT_EQ(loaded.Find("g.other"), nullptr);  // the whole main map is replaced
  EXPECT_EQ(loaded.Find("g.keep"), nullptr);
  EXPECT_EQ(loaded.Find("t.tmp"), nullptr);
  EXPECT_EQ(loaded.GetString("plain"), "3");
  // plain was stored with SetInt but comes back as text.
  EXPECT_TRUE(loaded.Find("plain")->IsString());
  ASSERT_NE(loaded.GetScope(), nullptr);
  EXPECT_EQ(loaded.GetScope()->GetCharset(), 2);
  EXPECT_EQ(loaded.GetString("arg"), "v");
  EXPECT_EQ(loaded.Compute("'a' + 'b'"), "ab");  // the quote set came back
  EXPECT_FALSE(loaded.TakeGlobalChanged());

  // An empty record changes nothing; a truncated one never faults.
  CSerializer empty;
  // A record of zero bytes leaves the store as it was.
  empty.SetRecord(nullptr, 0);
  loaded.Load(empty);
  EXPECT_EQ(loaded.GetString("plain"), "3");
  // Each shorter prefix of a valid record is loaded into a fresh store. This passes as long as
  // none of the loads crashes.
  for (std::size_t cut = 0; cut < record.size(); ++cut) {
    CKelVariables partial;
    CSerializer truncated;
    truncated.SetRecord(record.data(), static_cast<std::uint32_t>(cut));
    partial.Load(truncated);
  }
}

// SavePrefix writes one field holding the variables with a given prefix, tagged with a number.
// LoadValues reads only the field with that number. It overwrites matching names, keeps all other
// variables and raises no change flag.
TEST(KelVariables, PrefixFieldsForTheDataFiles) {
  Store store;
  store.SetString("g.a", "1");
  store.SetString("g.b", "x");
  store.SetString("s.c", "2");
  store.SetString("plain", "3");
  CSerializer writer;
  store.SavePrefix(writer, "g.", 1);
  store.SavePrefix(writer, "s.", 2);
  const auto bytes = writer.Finish();
  const std::vector<std::uint8_t> record(bytes.begin(), bytes.end());

  Store other;
  other.SetString("g.a", "old");
  other.SetString("keep", "k");
  other.TakeGlobalChanged();
  CSerializer reader;
  reader.SetRecord(record.data(), static_cast<std::uint32_t>(record.size()));
  other.LoadValues(reader, 1);
  EXPECT_EQ(other.GetString("g.a"), "1");
  EXPECT_EQ(other.GetString("g.b"), "x");
  EXPECT_EQ(other.Find("s.c"), nullptr);
  EXPECT_EQ(other.GetString("keep"), "k");
  EXPECT_FALSE(other.TakeGlobalChanged());
  // The same reader, already used for field 1, still yields field 2.
  other.LoadValues(reader, 2);
  EXPECT_EQ(other.GetString("s.c"), "2");
  EXPECT_EQ(other.Find("plain"), nullptr);
}
