#include <gtest/gtest.h>

#include <string>

#include "script/CKelParser.h"
#include "script/CScriptBlockArray.h"

namespace virelle {
namespace {

TEST(ScriptBlockArray, BlocksAreBuiltOnceOnFirstUseWithEveryField) {
  CScriptBlockArray blocks;
  // As a parser reads them: unsorted, a name repeated (the last one counts).
  AttributeViews attributes = {{"id", "0"}, {"x", ""}, {"file", "bg.png"}, {"id", "1"}};
  blocks.Add(CScriptBlock::TYPE_LABEL, 3, "start");
  blocks.Add(CScriptBlock::TYPE_TAG, 4, "lyc", attributes);
  blocks.Add(CScriptBlock::TYPE_TEXT, 5, std::string(100, 'a'));
  ASSERT_EQ(blocks.size(), 3u);

  // Type, line and name are read from the records.
  EXPECT_EQ(blocks.TypeAt(1), CScriptBlock::TYPE_TAG);
  EXPECT_EQ(blocks.LineAt(2), 5);
  EXPECT_EQ(blocks.NameAt(0), "start");

  const ScriptBlockPtr first = blocks[1];
  EXPECT_EQ(*first, CScriptBlock(CScriptBlock::TYPE_TAG, 4, "lyc", {{"file", "bg.png"}, {"id", "1"}, {"x", ""}}));
  EXPECT_EQ(blocks[1], first) << "a block is built once";
  EXPECT_EQ(*blocks[2], CScriptBlock(CScriptBlock::TYPE_TEXT, 5, std::string(100, 'a')));

  // A built block is the one the accessors read from then on.
  first->name = "lydel";
  EXPECT_EQ(blocks.NameAt(1), "lydel");

  // Blocks added whole sit among records; copies share what was built.
  blocks.push_back(std::make_shared<CScriptBlock>(CScriptBlock::TYPE_ERROR, 9, "bad"));
  blocks.Add(CScriptBlock::TYPE_LABEL, 10, "end");
  blocks.Add(7, 1 << 30, "beyond what a record holds");
  EXPECT_EQ(blocks.TypeAt(5), 7);
  EXPECT_EQ(blocks.LineAt(5), 1 << 30);
  const CScriptBlockArray copy = blocks;
  EXPECT_EQ(copy[1], first);
  EXPECT_EQ(copy.TypeAt(3), CScriptBlock::TYPE_ERROR);
  EXPECT_EQ(copy[4]->name, "end");
  std::string names;
  for (const ScriptBlockPtr& block : copy) names += block->name + ",";
  EXPECT_EQ(names, "start,lydel," + std::string(100, 'a') + ",bad,end,beyond what a record holds,");
}

TEST(ScriptBlockArray, RecycledStorageStartsEmptyAndBlocksOutliveTheirArray) {
  // Large enough for the storage to be kept for the next parse.
  std::string script;
  for (int i = 0; i < 20000; ++i) script += "*label" + std::to_string(i) + "\n[lyc id=" + std::to_string(i) + " file=a]\n";
  ScriptBlockPtr kept;
  {
    CKelParser parser(nullptr);
    parser.Parse(script);
    ASSERT_EQ(parser.GetBlocks().size(), 40000u);
    kept = parser.GetBlocks()[39999];
  }
  EXPECT_EQ(kept->Get("id"), "19999");
  CKelParser parser(nullptr);
  parser.Parse("*only\n");
  const CScriptBlockArray blocks = parser.TakeBlocks();
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks.NameAt(0), "only");
  EXPECT_EQ(blocks[0]->line, 2);  // a label ends with its line feed
  EXPECT_TRUE(parser.GetBlocks().empty());
}

}  // namespace
}  // namespace virelle
