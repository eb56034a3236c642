/*
 * Tests archive lookup through CPackFile, CKelPackFile and CArchiveRegistry, using archives built
 * by MakeArchive in a temporary game folder. Each fixture run deletes the registry singleton and
 * sets the main archive path to root.pfs, so registry state from one test does not reach the next.
 * Loops that rewrite an archive delete the singleton again. The cases cover the four formats,
 * loose files taking precedence, numbered part files overriding, archives after an executable,
 * reads confined to one entry, archives named by path prefix, and malformed indexes.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "file/CArchiveRegistry.h"
#include "file/CMemoryFile.h"
#include "file/CPackFile.h"
#include "PackTestSupport.h"
#include "TempGameFolder.h"

using namespace virelle;
using virelle::testing::MakeArchive;
using virelle::testing::PackContents;
using virelle::testing::U32Bytes;

namespace {

class PackFileTest : public virelle::testing::TempGameFolder {
 protected:
  void SetUp() override {
    TempGameFolder::SetUp();
    CArchiveRegistry::DeleteInstance();
    SetMainArchivePath("root.pfs");
  }
  void TearDown() override {
    CArchiveRegistry::DeleteInstance();
    // Tests such as ArchiveAppendedToAnExecutable change the main archive path, so it is put back
    // here as well as in SetUp.
    SetMainArchivePath("root.pfs");
    TempGameFolder::TearDown();
  }
  // The whole content of `name` opened through CPackFile, or "<missing>".
  static std::string Slurp(const std::string& name) {
    CKelPackFile file;
    // Open returns true on failure.
    if (file.Open(name)) return "<missing>";
    std::string data(static_cast<std::size_t>(file.GetSize()), '\0');
    // Asks for 10 bytes more than the size, so a read that ran past the entry would show up as
    // extra data. resize keeps only what Read returned.
    data.resize(file.Read(data.data(), static_cast<std::uint32_t>(data.size() + 10)));
    return data;
  }
  static std::vector<std::string> Names(const std::string& archive) {
    std::vector<std::string> names;
    CPackFile file;
    // ListFiles returns false on success. The names are sorted so the comparison does not depend
    // on index order.
    EXPECT_FALSE(file.ListFiles(archive, names)) << archive;
    std::sort(names.begin(), names.end());
    return names;
  }
};

// Covers a name with a backslash folder, and an entry of zero bytes.
const PackContents kContents = {{"a\\b.png", "AB"}, {"x.txt", "xyz"}, {"empty", ""}};

}  // namespace

TEST_F(PackFileTest, EveryFormatFindsItsEntries) {
  for (EPackFormat format : {PACK_PF0, PACK_PF1, PACK_PF2, PACK_PF3}) {
    // root.pfs is rewritten for each format, so the registry is deleted to have the new bytes
    // mounted afresh.
    CArchiveRegistry::DeleteInstance();
    Put("root.pfs", MakeArchive(kContents, format));
    SCOPED_TRACE(PackSignature(format));
    // A request with a forward slash finds the entry stored as a\b.png.
    EXPECT_EQ(Slurp("a/b.png"), "AB");
    EXPECT_EQ(Slurp("a\\b.png"), "AB");
    EXPECT_EQ(Slurp("x.txt"), "xyz");
    EXPECT_EQ(Slurp("empty"), "");
    EXPECT_EQ(Slurp("A\\B.PNG"), "<missing>");  // entry names are case-sensitive
    EXPECT_EQ(Names("root.pfs"), (std::vector<std::string>{"a\\b.png", "empty", "x.txt"}));
  }
}

TEST_F(PackFileTest, ScrambledIndexGivesTheSameEntries) {
  Put("two.pfs", MakeArchive(kContents, PACK_PF2));
  Put("three.pfs", MakeArchive(kContents, PACK_PF3));
  EXPECT_EQ(Names("two.pfs"), Names("three.pfs"));
  // FindEntry takes the archive name and then the entry name.
  const auto* two = CArchiveRegistry::GetInstance().FindEntry("two.pfs", "x.txt");
  const auto* three = CArchiveRegistry::GetInstance().FindEntry("three.pfs", "x.txt");
  ASSERT_TRUE(two && three);
  // Equal offset and size show that both formats describe the same data layout.
  EXPECT_EQ(two->offset, three->offset);
  EXPECT_EQ(two->size, three->size);
  // archiveFile points at the name of the archive holding the entry.
  EXPECT_EQ(*three->archiveFile, "three.pfs");
}

TEST_F(PackFileTest, LooseFileWins) {
  Put("root.pfs", MakeArchive(kContents, PACK_PF2));
  Put("x.txt", "LOOSE!");
  Put("A/B.PNG", "loose b");
  EXPECT_EQ(Slurp("x.txt"), "LOOSE!");
  EXPECT_EQ(Slurp("a\\b.png"), "loose b");  // loose files are found in any case
  CPackFile file;
  ASSERT_FALSE(file.Open("x.txt"));
  EXPECT_EQ(file.GetSize(), 6);
  // Entry start 0 shows that the loose file is read from its own beginning, not from inside
  // root.pfs.
  EXPECT_EQ(file.GetEntryStart(), 0);
}

TEST_F(PackFileTest, PartsWithGapsOverride) {
  Put("root.pfs", MakeArchive({{"a", "root"}, {"b", "root"}}, PACK_PF1));
  Put("root.pfs.000", MakeArchive({{"a", "part0"}, {"c", "part0"}}, PACK_PF0));
  Put("root.pfs.002", MakeArchive({{"a", "part2"}}, PACK_PF3));
  // There is no part .001. "a" still comes from part .002 over part .000 and root, "b" exists only
  // in root, and "c" only in part .000.
  EXPECT_EQ(Slurp("a"), "part2");
  EXPECT_EQ(Slurp("b"), "root");
  EXPECT_EQ(Slurp("c"), "part0");
  EXPECT_EQ(*CArchiveRegistry::GetInstance().FindEntry("root.pfs", "c")->archiveFile, "root.pfs.000");
}

TEST_F(PackFileTest, ArchiveAppendedToAnExecutable) {
  struct Case {
    const char* what;
    std::string head;  // executable bytes before the archive
    EPackFormat format;
    bool startInHeader;  // "MZ" header field 28, else the last 4 bytes
  };
  // Both heads are 64 bytes, so the archive starts at offset 64 in every case.
  std::string mz = "MZ" + std::string(62, '\x01');
  std::string elf = "\x7f" "ELF" + std::string(60, '\x02');
  const Case cases[] = {
      {"MZ header field, pf0", mz, PACK_PF0, true},
      {"MZ trailing start, pf0", mz, PACK_PF0, false},
      {"MZ header field, pf2", mz, PACK_PF2, true},
      {"ELF trailing start, pf3", elf, PACK_PF3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CArchiveRegistry::DeleteInstance();
    std::string exe = c.head;
    const auto start = static_cast<std::uint32_t>(exe.size());
    // For MZ heads, bytes 28..31 hold the start when it lives in the header, and 0 when the start
    // is given at the end instead.
    if (c.head[0] == 'M') exe.replace(28, 4, U32Bytes(c.startInHeader ? start : 0));
    exe += MakeArchive(kContents, c.format, start);
    // The trailing form puts the 4-byte start after the archive's last byte.
    if (!c.startInHeader) exe += U32Bytes(start);
    Put("game", exe);
    // The main archive is now the executable itself, named by its absolute path.
    SetMainArchivePath((root_ / "game").string());
    EXPECT_EQ(Slurp("x.txt"), "xyz");
    EXPECT_EQ(Slurp("a/b.png"), "AB");
  }
}

TEST_F(PackFileTest, EntryRelativeAccess) {
  Put("root.pfs", MakeArchive({{"one", "0123456789"}, {"two", "ABCDEFGHIJ"}}, PACK_PF2));
  CKelPackFile file;
  ASSERT_FALSE(file.Open("one"));
  EXPECT_EQ(file.GetSize(), 10);
  EXPECT_EQ(file.Tell(), 0);
  // Positions are relative to the entry. A seek before its first byte returns 0 but leaves the
  // position unchanged.
  EXPECT_EQ(file.Seek(-1, 1), 0);  // before the entry: nothing happens
  EXPECT_EQ(file.Tell(), 0);
  char buf[32] = {};
  EXPECT_EQ(file.Read(buf, 32), 10u);
  EXPECT_EQ(std::string(buf, 10), "0123456789");
  EXPECT_EQ(file.Read(buf, 32), 0u);  // the physical file goes on, the entry does not
  EXPECT_EQ(file.Seek(1, 1), 0);      // past the end: nothing happens
  EXPECT_EQ(file.Tell(), 10);
  EXPECT_EQ(file.Seek(-3, 2), 0);
  EXPECT_EQ(file.Read(buf, 2), 2u);
  EXPECT_EQ(std::string(buf, 2), "78");
  EXPECT_EQ(file.Seek(4, 0), 0);
  EXPECT_EQ(file.Tell(), 4);
  EXPECT_EQ(file.Seek(20, 0), 0);  // outside the entry: reads deliver nothing
  // Tell reports -1 while the position lies outside the entry.
  EXPECT_EQ(file.Tell(), -1);
  EXPECT_EQ(file.Read(buf, 4), 0u);

  auto clone = file.Clone(true);
  EXPECT_EQ(clone->GetSize(), 10);
  EXPECT_EQ(clone->GetFileName(), "one");
  // Closing the original gives it size 0, and a second Close fails with -1. The clone keeps the
  // entry open for its own seek and read.
  EXPECT_EQ(file.Close(), 0);
  EXPECT_EQ(file.GetSize(), 0);
  EXPECT_EQ(file.Close(), -1);
  EXPECT_EQ(clone->Seek(0, 0), 0);
  EXPECT_EQ(clone->Read(buf, 3), 3u);
  EXPECT_EQ(std::string(buf, 3), "012");
}

TEST_F(PackFileTest, EntriesOfOneArchiveReadIndependently) {
  Put("root.pfs", MakeArchive({{"one", "0123456789"}, {"two", "ABCDEFGHIJ"}}, PACK_PF3));
  CKelPackFile one, two;
  ASSERT_FALSE(one.Open("one"));
  ASSERT_FALSE(two.Open("two"));
  std::string a, b;
  char c = 0;
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(one.Read(&c, 1), 1u);
    a += c;
    ASSERT_EQ(two.Read(&c, 1), 1u);
    b += c;
  }
  EXPECT_EQ(a, "0123456789");
  EXPECT_EQ(b, "ABCDEFGHIJ");
  auto clone = two.Clone(true);  // a clone starts where the original stands
  EXPECT_EQ(two.Seek(2, 0), 0);
  // Each object keeps its own position: the clone stays at 10 after the original seeks to 2.
  EXPECT_EQ(clone->Tell(), 10);
  EXPECT_EQ(one.Close(), 0);
  EXPECT_EQ(two.Read(&c, 1), 1u);  // the shared archive stream stays open
  EXPECT_EQ(c, 'C');
}

TEST_F(PackFileTest, NestedArchivesByPathPrefix) {
  Put("data.pfs", MakeArchive({{"img\\c.png", "nested"}}, PACK_PF1));
  Put("voice", MakeArchive({{"v1.ogg", "ogg"}}, PACK_PF0));
  std::filesystem::create_directories(root_ / "se");  // a folder beside se.pfs is not an archive
  Put("se.pfs", MakeArchive({{"hit.wav", "wav"}}, PACK_PF2));
  // The first path part selects an archive: "data" and "data.pfs" both reach data.pfs. A file
  // without an extension ("voice") works as a prefix too.
  EXPECT_EQ(Slurp("data/img/c.png"), "nested");
  EXPECT_EQ(Slurp("data.pfs\\img\\c.png"), "nested");
  EXPECT_EQ(Slurp("voice\\v1.ogg"), "ogg");
  EXPECT_EQ(Slurp("se\\hit.wav"), "wav");
  EXPECT_EQ(Slurp("data\\img\\missing.png"), "<missing>");
  std::vector<std::string> names;
  CPackFile file;
  // Both calls report failure (true) for an archive that does not exist.
  EXPECT_TRUE(file.ListFiles("nothing.pfs", names));
  EXPECT_TRUE(file.MountArchive("nothing.pfs"));
}

TEST(PackArchiveReader, HostileArchivesDegrade) {
  const std::string valid = MakeArchive(kContents, PACK_PF2);
  // One pf0 record whose 260-byte name field holds no NUL. It is expected to mount one entry
  // without failing.
  std::string nameWithoutNul = "pf0" + U32Bytes(1) + std::string(260, 'n') + U32Bytes(0) + U32Bytes(5);
  // A pf0 record: the name "a" padded to 260 bytes, then offset 0 and size 3.
  std::string record = std::string("a") + std::string(259, '\0') + U32Bytes(0) + U32Bytes(3);
  struct Case {
    const char* what;
    std::string bytes;
    bool failed;
    std::size_t entries;
  };
  // failed is ReadPackArchive's return value (true means failure). entries is how many entries
  // stay in the archive afterwards, so a failed read can still keep some, as the 2^32-1 count case
  // does with 1.
  const Case cases[] = {
      {"empty file", "", true, 0},
      {"unknown signature", "pf9" + U32Bytes(0), true, 0},
      {"pf0 with count 0", "pf0" + U32Bytes(0), true, 0},
      {"pf0 claiming 2^32-1 records", "pf0" + U32Bytes(0xFFFFFFFF) + record + record, true, 1},
      {"pf0 name without NUL", nameWithoutNul, false, 1},
      {"pf2 index longer than the file", "pf2" + U32Bytes(0x7FFFFFFF) + valid.substr(7, 20), false, 0},
      {"pf1 count far beyond the data", "pf1" + U32Bytes(16) + U32Bytes(0) + U32Bytes(0xFFFFFFF) + U32Bytes(1) + "n" +
                                            U32Bytes(1),
       false, 0},
      {"pf2 field table count beyond the data", "pf2" + U32Bytes(8) + U32Bytes(0x40000000) + U32Bytes(1), false, 0},
      // Entries whose bytes do not lie in the file are not mounted; the others are.
      {"pf2 cut inside its last entry, before all data", valid.substr(0, valid.size() - 20), false, 0},
      {"pf2 with its last byte cut off", valid.substr(0, valid.size() - 1), false, 1},
      {"MZ with start past the end", "MZ" + std::string(26, '\0') + U32Bytes(1000) + "pf0", true, 0},
      {"MZ with trailing start past the end", "MZ" + std::string(40, '\0') + U32Bytes(0xFFFFFFF0), true, 0},
      {"ELF too short", "\x7f" "EL", true, 0},
  };
  for (const Case& c : cases) {
    // Each case is read from memory, with nothing on disk.
    CMemoryFile file(c.bytes);
    static const std::string name = "hostile.pfs";
    // A fresh archive for each case, so entry counts do not add up across cases.
    CArchiveRegistry::CArchive archive;
    EXPECT_EQ(ReadPackArchive(file, &name, archive), c.failed) << c.what;
    EXPECT_EQ(archive.entries.size(), c.entries) << c.what;
  }
}

TEST_F(PackFileTest, EntriesOutsideTheFileReadNothing) {
  std::string archive = "pf0" + U32Bytes(2);
  std::string first = "far";
  first.resize(260, '\0');
  std::string second = "neg";
  second.resize(260, '\0');
  // "far" claims 100 bytes at offset 2^30, far past the 3 data bytes. "neg" claims size
  // 0x80000000, which as a signed 32-bit value is -2147483648.
  archive += first + U32Bytes(1u << 30) + U32Bytes(100) + second + U32Bytes(3) + U32Bytes(0x80000000u);
  archive += "abc";
  Put("root.pfs", archive);
  CPackFile file;
  // Neither entry is mounted: one lies past the end, the other has a negative size.
  EXPECT_TRUE(file.Open("far"));
  EXPECT_TRUE(file.Open("neg"));
  std::vector<std::string> names;
  // Listing still succeeds but returns no names.
  ASSERT_FALSE(file.ListFiles("root.pfs", names));
  EXPECT_TRUE(names.empty());
}
