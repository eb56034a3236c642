/*
 * Checks the fixed tag-name table that the interpreter dispatches on, and the handler registration
 * built over it. Spot checks and IndexOf round trips pin each name's position, and lookups must
 * match strings exactly. Register, RegisterEach and Handler run on two separate instances to show
 * that handlers do not carry over from one table to another.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "interpreter/CTagTable.h"

using namespace virelle;

TEST(TagTable, NamesAreTheFixedDispatchOrder) {
  const auto& names = CTagTable::Names();
  ASSERT_EQ(names.size(), 129u);
  // Building a set from the names proves that no name appears twice, so IndexOf has exactly one
  // answer for each name.
  EXPECT_EQ(std::set<std::string_view>(names.begin(), names.end()).size(), 129u);
  EXPECT_EQ(names.front(), "tag");
  EXPECT_EQ(names.back(), "macrodel");
  // Spot checks across the table: position of a name is fixed.
  struct Case { int index; const char* name; };
  const Case cases[] = {{6, "lua"}, {25, "wait"}, {52, "exec"}, {63, "setonclick"},
                        {99, "flip"}, {117, "var"}, {118, "if"}, {123, "/loop"}, {124, "file"}};
  for (const Case& c : cases) {
    EXPECT_EQ(names[c.index], c.name);
    EXPECT_EQ(CTagTable::IndexOf(c.name), c.index);
  }
  size_t seton = 0, delon = 0;
  for (auto n : names) {
    seton += n.starts_with("seton");
    delon += n.starts_with("delon");
  }
  // The seton and delon prefixes split evenly, as the RegisterEach count of 18 below confirms: 18
  // + 18 = 36.
  EXPECT_EQ(seton + delon, 36u);
}

TEST(TagTable, LookupIsExactAndCaseSensitive) {
  EXPECT_TRUE(CTagTable::IsTag("jump"));
  EXPECT_TRUE(CTagTable::IsTag("/chgmsg"));
  EXPECT_FALSE(CTagTable::IsTag("Jump"));
  EXPECT_FALSE(CTagTable::IsTag("jump "));
  EXPECT_FALSE(CTagTable::IsTag("@"));  // handled before the table
  EXPECT_FALSE(CTagTable::IsTag(""));
  EXPECT_FALSE(CTagTable::IsTag("print"));
}

TEST(TagTable, RegistrationIsPerTableAndLimitedToKnownNames) {
  CTagTable table;
  EXPECT_EQ(table.Handler(CTagTable::IndexOf("lyc")), nullptr);
  // Register signals failure with true, so an unknown name is refused and a known one returns
  // false.
  EXPECT_TRUE(table.Register("nosuchtag", [](CMainScript&, const CScriptBlock&, bool) { return false; }));
  EXPECT_FALSE(table.Register("lyc", [](CMainScript&, const CScriptBlock&, bool) { return true; }));
  EXPECT_NE(table.Handler(CTagTable::IndexOf("lyc")), nullptr);
  // Indices just outside 0 to kCount - 1, at both ends, give no handler instead of reading past
  // the table.
  EXPECT_EQ(table.Handler(-1), nullptr);
  EXPECT_EQ(table.Handler(CTagTable::kCount), nullptr);
  int n = table.RegisterEach([](std::string_view s) { return s.starts_with("seton"); },
                             [](CMainScript&, const CScriptBlock&, bool) { return false; });
  EXPECT_EQ(n, 18);
  CTagTable other;
  EXPECT_EQ(other.Handler(CTagTable::IndexOf("lyc")), nullptr);
}
