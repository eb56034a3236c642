/*
 * Checks that CScriptBlock saves to and loads back from a CSerializer record with four fields. It
 * also pins the record's byte layout, and shows that an empty record leaves every field of a block
 * at its default.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "save/CSerializer.h"
#include "script/CScriptBlock.h"

namespace virelle {
namespace {

TEST(ScriptBlock, RecordRoundTripAndFieldNumbers) {
  const CScriptBlock tag(CScriptBlock::TYPE_TAG, 12, "lyc", {{"id", "bg"}, {"file", "a\nb"}, {"x", ""}});
  CSerializer writer;
  tag.Save(writer);
  auto bytes = writer.Finish();
  const std::vector<std::uint8_t> record(bytes.begin(), bytes.end());

  CSerializer reader;
  reader.SetRecord(record.data(), static_cast<std::uint32_t>(record.size()));
  for (std::uint32_t field = 1; field <= 4; ++field) EXPECT_TRUE(reader.HasField(field)) << field;
  EXPECT_EQ(reader.GetFieldCount(), 4u);
  CScriptBlock loaded;
  loaded.Load(reader);
  EXPECT_EQ(loaded, tag);

  // The body after the four-entry table: type, line, then the name as a counted text.
  const std::size_t body = 4 + 8 * 4;
  // The body starts 4 + 8 * 4 = 36 bytes in. The three 4-byte integers read below need bytes 36 to
  // 47, hence the size must exceed body + 11.
  ASSERT_GT(record.size(), body + 11);
  std::int32_t type = 0, line = 0, length = 0;
  std::memcpy(&type, &record[body], 4);
  std::memcpy(&line, &record[body + 4], 4);
  std::memcpy(&length, &record[body + 8], 4);
  // TYPE_TAG is stored as 2, the line as given, and "lyc" as a length of 3 ahead of its bytes.
  EXPECT_EQ(type, 2);
  EXPECT_EQ(line, 12);
  EXPECT_EQ(length, 3);
}

TEST(ScriptBlock, MissingFieldsKeepDefaults) {
  CSerializer reader;
  // A record with no fields, so Load finds none and each member keeps its constructed value.
  reader.SetRecord(nullptr, 0);
  CScriptBlock block;
  block.Load(reader);
  EXPECT_EQ(block.type, CScriptBlock::TYPE_TAG);
  EXPECT_EQ(block.line, 0);
  EXPECT_TRUE(block.name.empty());
  EXPECT_EQ(block.Get("id", "none"), "none");
}

}  // namespace
}  // namespace virelle
