/*
 * Checks that CPackEntryMap gives the same result either way: entries queued with Append and
 * indexed in one batch by Index, or added one by one with Insert. Both duplicate rules are tested.
 * The replace flag decides whether a later entry with an existing name takes over or the first one
 * stays.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file/CPackEntryMap.h"

using namespace virelle;

TEST(PackEntryMap, BulkIndexMatchesOneByOneInsertion) {
  static const std::string archive = "a.pfs";
  std::vector<std::string> names;
  // i % 3000 names 0..2999 for i < 3000 and names 0..1999 again for i = 3000..4999, so 2000 names
  // appear twice.
  for (int i = 0; i < 5000; ++i) names.push_back("dir\\" + std::to_string(i % 3000) + ".png");  // 2000 repeats
  for (bool replace : {false, true}) {
    CPackEntryMap bulk, single;
    for (int i = 0; i < 5000; ++i) {
      bulk.Append(names[i], {&archive, i, 1});
      single.Insert(names[i], {&archive, i, 1}, replace);
    }
    bulk.Index(replace);
    ASSERT_EQ(bulk.size(), 3000u);
    ASSERT_EQ(single.size(), 3000u);
    for (int k = 0; k < 3000; ++k) {
      const std::string name = "dir\\" + std::to_string(k) + ".png";
      const auto* a = bulk.Find(name);
      const auto* b = single.Find(name);
      ASSERT_TRUE(a && b) << name;
      // For k = 5 the entries have offsets 5 and 3005, and 3005 wins only with replace. For k =
      // 2500 there is only offset 2500.
      const int expected = replace && k < 2000 ? k + 3000 : k;  // the later duplicate wins only when replacing
      EXPECT_EQ(a->offset, expected) << name;
      EXPECT_EQ(b->offset, expected) << name;
    }
    EXPECT_EQ(bulk.Find("dir\\3000.png"), nullptr);
    EXPECT_EQ(bulk.Find(""), nullptr);
    std::size_t visited = 0;
    bulk.ForEach([&](std::string_view name, const CPackFile::CPackedFile&) {
      EXPECT_NE(bulk.Find(name), nullptr);
      ++visited;
    });
    EXPECT_EQ(visited, 3000u);
  }
  // A second batch replaces entries indexed by the first.
  CPackEntryMap map;
  // x is already indexed with offset 1. The queued x at offset 2 replaces it because Index is
  // called with true.
  map.Insert("x", {&archive, 1, 1}, false);
  map.Append("x", {&archive, 2, 1});
  map.Append("y", {&archive, 3, 1});
  map.Index(true);
  EXPECT_EQ(map.Find("x")->offset, 2);
  EXPECT_EQ(map.Find("y")->offset, 3);
  EXPECT_EQ(map.size(), 2u);
}
