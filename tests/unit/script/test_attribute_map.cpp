/*
 * Checks that a CAttributeMap built from normalized AttributeViews compares, copies, looks up and
 * converts to std::map exactly like one built from an initializer list. Writing to a copy must
 * leave the packed original untouched. Normalizing is expected to sort views by name and keep the
 * last value of a repeated name, while emplace keeps the first, as std::map does.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "script/CAttributeMap.h"

namespace virelle {
namespace {

using StdMap = std::map<std::string, std::string>;

StdMap AsStd(const CAttributeMap& m) { return StdMap(m); }

TEST(AttributeMap, PackedAndUnpackedBehaveAlike) {
  // "id" appears twice, so normalizing leaves three views, and the later value "later" replaces
  // "bg".
  AttributeViews views = {{"id", "bg"}, {"file", "a.png"}, {"x", ""}, {"id", "later"}};
  NormalizeAttributeViews(views);
  ASSERT_EQ(views.size(), 3u);
  EXPECT_EQ(FindAttributeView(views, "id")->value, "later");
  EXPECT_EQ(FindAttributeView(views, "y"), nullptr);

  const CAttributeMap packed(views);
  const CAttributeMap built = {{"x", ""}, {"id", "later"}, {"file", "a.png"}};
  EXPECT_EQ(packed.size(), 3u);
  EXPECT_FALSE(packed.empty());

  CAttributeMap copy = packed;  // copied while still packed
  EXPECT_EQ(copy, built);
  EXPECT_EQ(packed, built);
  EXPECT_EQ(AsStd(packed), (StdMap{{"file", "a.png"}, {"id", "later"}, {"x", ""}}));
  EXPECT_EQ(packed.count("x"), 1u);
  EXPECT_EQ(packed.at("file"), "a.png");
  EXPECT_THROW((void)packed.at("nope"), std::out_of_range);

  copy["b"] = "1";  // unpacks and inserts in key order; the original stays as it was
  copy.erase("x");
  EXPECT_EQ(AsStd(copy), (StdMap{{"b", "1"}, {"file", "a.png"}, {"id", "later"}}));
  EXPECT_EQ(packed.size(), 3u);

  EXPECT_TRUE(CAttributeMap(AttributeViews{}).empty());
  const CAttributeMap fromStd = StdMap{{"k", "v"}};
  EXPECT_EQ(AsStd(fromStd), (StdMap{{"k", "v"}}));
}

TEST(AttributeMap, EmplaceKeepsTheFirstValueInAnyOrder) {
  // Out-of-order loads, short and long (a long one is sorted once, on its next use).
  for (int n : {5, 300}) {
    CAttributeMap m;
    StdMap reference;
    for (int i = n; i > 0; --i) {
      // The n / 2 + 1 keys force repeats: for n = 5 the keys come as k2, k1, k0, k2, k1, so the
      // first values kept are k2 = "5", k1 = "4" and k0 = "3".
      const std::string key = "k" + std::to_string(i % (n / 2 + 1));
      m.emplace(key, std::to_string(i));
      reference.emplace(key, std::to_string(i));
    }
    // std::map::emplace also ignores later duplicates, so equality proves the first value of each
    // key survives.
    EXPECT_EQ(AsStd(m), reference) << n;
    EXPECT_EQ(m.size(), reference.size()) << n;
  }
}

TEST(AttributeMap, NormalizeLongListKeepsLastOfEqualNames) {
  std::vector<std::string> names;
  // 99 - i % 40 gives the 40 names n99 down to n60, in descending order and each repeated, so the
  // 100 views must collapse to 40.
  for (int i = 0; i < 100; ++i) names.push_back("n" + std::to_string(99 - i % 40));
  AttributeViews views;
  for (std::size_t i = 0; i < names.size(); ++i) views.push_back({names[i], names[i].size() ? "v" : ""});
  // This n60 comes after every other n60, so its value must be the one left after normalizing.
  views.push_back({"n60", "last"});
  NormalizeAttributeViews(views);
  ASSERT_EQ(views.size(), 40u);
  for (std::size_t i = 1; i < views.size(); ++i) EXPECT_LT(views[i - 1].name, views[i].name);
  EXPECT_EQ(FindAttributeView(views, "n60")->value, "last");
}

}  // namespace
}  // namespace virelle
