#include <gtest/gtest.h>

#include <filesystem>

#include "file/CFile.h"
#include "file/FileSystem.h"
#include "file/PathName.h"
#include "system/Charset.h"
#include "TempGameFolder.h"

using namespace virelle;
using FileTest = virelle::testing::TempGameFolder;

TEST_F(FileTest, OpenReadSeekAndClose) {
  Put("data.bin", "0123456789");
  CFile file;
  EXPECT_EQ(file.Read(nullptr, 4), 0u);
  EXPECT_EQ(file.Seek(0, 0), -1);
  EXPECT_EQ(file.Tell(), -1);
  EXPECT_EQ(file.Close(), -1);

  ASSERT_FALSE(file.Open("data.bin"));
  EXPECT_EQ(file.GetFileName(), "data.bin");
  EXPECT_EQ(file.GetSize(), 10);
  char buf[4] = {};
  EXPECT_EQ(file.Seek(-3, 2), 0);
  EXPECT_EQ(file.Read(buf, 4), 3u);
  EXPECT_EQ(std::string(buf, 3), "789");
  EXPECT_EQ(file.Tell(), 10);
  EXPECT_EQ(file.Close(), 0);
  EXPECT_EQ(file.GetFileName(), "");
}

TEST_F(FileTest, FailedOpenLeavesTheObjectClosed) {
  Put("a.txt", "a");
  CFile file;
  EXPECT_TRUE(file.Open("missing.txt"));
  EXPECT_EQ(file.GetFileName(), "");
  ASSERT_FALSE(file.Open("a.txt"));
  EXPECT_TRUE(file.Open("missing.txt"));  // closes a.txt first
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.GetFileName(), "");
}

TEST_F(FileTest, AFolderIsNotAFile) {
  std::filesystem::create_directories(root_ / "sub");
  CFile file;
  EXPECT_TRUE(file.Open("sub"));
  EXPECT_TRUE(file.Open(root_.string() + "/sub"));
}

TEST_F(FileTest, LooseFilesAreFoundInAnyCase) {
  Put("BG/Title.PNG", "png");
  CFile file;
  for (const char* name : {"BG\\Title.PNG", "bg\\title.png", "Bg/TITLE.png", "bg\\.\\title.png"}) {
    EXPECT_FALSE(file.Open(name)) << name;
  }
  EXPECT_TRUE(file.Open("bg\\title.png\\x"));
  EXPECT_TRUE(file.Open("bg"));
  // Files added after the folder was first listed are found too.
  Put("BG/Later.png", "x");
  EXPECT_FALSE(file.Open("bg\\LATER.PNG"));
  // An exact name wins over a name that only differs in case.
  Put("BG/later.png", "exact");
  ASSERT_FALSE(file.Open("BG\\later.png"));
  EXPECT_EQ(file.GetSize(), 5);
  ASSERT_FALSE(file.Open("BG\\Later.png"));
  EXPECT_EQ(file.GetSize(), 1);
}

TEST_F(FileTest, ClonesShareTheStreamAndCloseItOnce) {
  Put("a.txt", "abc");
  CFile file;
  ASSERT_FALSE(file.Open("a.txt"));
  auto clone = file.Clone(true);
  auto bare = file.Clone(false);
  EXPECT_FALSE(bare->IsOpen());
  EXPECT_EQ(clone->GetFileName(), "a.txt");
  EXPECT_EQ(file.Close(), 0);
  char c = 0;
  EXPECT_EQ(clone->Read(&c, 1), 1u);  // still open through the clone
  EXPECT_EQ(c, 'a');
  EXPECT_EQ(clone->Close(), 0);
}

TEST_F(FileTest, CreateFileForWriteMakesBackslashFolders) {
  EXPECT_FALSE(CreateFileForWrite("save\\slot\\one.dat"));
  EXPECT_TRUE(std::filesystem::is_regular_file(root_ / "save/slot/one.dat"));
  EXPECT_TRUE(CreateFileForWrite("other/deep/two.dat"));  // "/" creates no folders
  UniqueFile out;
  ASSERT_FALSE(CreateFileForWrite("save\\three.dat", &out));
  ASSERT_TRUE(out);
  std::fputs("hi", out.get());
  out.reset();
  EXPECT_EQ(std::filesystem::file_size(root_ / "save/three.dat"), 2u);
}

TEST_F(FileTest, FileUpdateTime) {
  EXPECT_EQ(GetFileUpdateTime("missing.dat"), 0);
  Put("x.dat", "x");
  std::array<int, 9> fields{};
  std::time_t t = GetFileUpdateTime("x.dat", &fields);
  EXPECT_GT(t, 0);
  EXPECT_GE(fields[5], 120);  // years since 1900
  EXPECT_EQ(fields[7], 0);
  EXPECT_EQ(fields[8], 0);
}

TEST(PathName, NormalisationWalksCharacters) {
  struct Case { const char* in; int charset; const char* out; };
  const Case cases[] = {
      {"a/b/c.png", CHARSET_SJIS, "a\\b\\c.png"},
      {"a\\b/c", CHARSET_UTF8, "a\\b\\c"},
      // "あ/" in UTF-8 ends with 0x82, a Shift_JIS lead byte: the "/" is still a separator.
      {"\xE3\x81\x82/x", CHARSET_UTF8, "\xE3\x81\x82\\x"},
      {"\xE3\x81\x82/x", CHARSET_SJIS, "\xE3\x81\x82/x"},
      // A Shift_JIS character whose second byte is "/" (0x2F is not a trail byte, but a
      // lead byte always takes the next byte with it).
      {"\x81/x/y", CHARSET_SJIS, "\x81/x\\y"},
      {"", CHARSET_SJIS, ""},
      {"/", CHARSET_SJIS, "\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(NormalisePath(c.in, c.charset), c.out) << c.in;
}
