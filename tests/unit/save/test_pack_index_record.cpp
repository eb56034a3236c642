// The archive index written by the packer is a record of the record format: the
// serializer writes the same bytes, and reads back the same entries.
#include <gtest/gtest.h>

#include <vector>

#include "file/PackWriter.h"
#include "save/CSerializer.h"

using namespace virelle;

namespace {

// Mirrors one entry of the nested index: the archive name, then the offset and size, all written
// under field number 0.
struct PackedFileRecord : ISerializable {
  std::string archive;
  std::int32_t offset = 0;
  std::int32_t size = 0;
  void Save(CSerializer& s) const override {
    s.Write(archive, 0);
    s.Write(offset, 0);
    s.Write(size, 0);
  }
  void Load(CSerializer& s) override {
    s.Read(archive, 0);
    s.Read(offset, 0);
    s.Read(size, 0);
  }
};

// The empty name with size 0 checks that an empty entry also round-trips.
const std::vector<CPackItem> kItems = {{"bg\\title.png", 100}, {"main.iet", 7}, {"", 0}};

}  // namespace

TEST(PackIndexRecord, NestedIndexMatchesTheSerializer) {
  // Only the bytes after the first 7 of the header are compared with the serializer output. The
  // two tests below treat those 7 bytes as lying outside the record.
  const std::string header = BuildPackHeader(kItems, PACK_PF2, 0, "root.pfs");
  ASSERT_FALSE(header.empty());
  std::vector<std::pair<std::string, PackedFileRecord>> entries;
  // Data follows the header directly, and each item follows the one before. For example, title.png
  // starts at header.size(), main.iet at header.size()+100, and the empty entry at
  // header.size()+107.
  auto offset = static_cast<std::int32_t>(header.size());
  for (const CPackItem& item : kItems) {
    PackedFileRecord record;
    record.archive = "root.pfs";
    record.offset = offset;
    record.size = static_cast<std::int32_t>(item.size);
    offset += record.size;
    entries.emplace_back(item.name, record);
  }
  CSerializer writer;
  writer.Write(entries, 0);
  auto bytes = writer.Finish();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()), header.substr(7));

  std::vector<std::pair<std::string, PackedFileRecord>> back;
  CSerializer reader;
  // Reading the header's record back must give the same names, offsets and sizes in the same
  // order. The archive name is not compared here.
  reader.SetRecord(header.data() + 7, static_cast<std::uint32_t>(header.size() - 7));
  reader.Read(back, 0);
  ASSERT_EQ(back.size(), entries.size());
  for (std::size_t i = 0; i < back.size(); ++i) {
    EXPECT_EQ(back[i].first, entries[i].first);
    EXPECT_EQ(back[i].second.offset, entries[i].second.offset);
    EXPECT_EQ(back[i].second.size, entries[i].second.size);
  }
}

TEST(PackIndexRecord, FlatIndexMatchesTheSerializer) {
  // In the flat layout each entry is just a name with an (offset, size) pair, and no archive name
  // is written. Offsets start at the given base of 1000 plus the header size.
  const std::string header = BuildPackHeader(kItems, PACK_PF1, 1000, "ignored");
  std::vector<std::pair<std::string, std::pair<std::int32_t, std::int32_t>>> entries;
  auto offset = static_cast<std::int32_t>(1000 + header.size());
  for (const CPackItem& item : kItems) {
    entries.push_back({item.name, {offset, static_cast<std::int32_t>(item.size)}});
    offset += static_cast<std::int32_t>(item.size);
  }
  CSerializer writer;
  writer.Write(entries, 0);
  auto bytes = writer.Finish();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()), header.substr(7));
}
