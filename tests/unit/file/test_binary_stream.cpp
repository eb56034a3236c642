/*
 * Checks CBinaryStream as a byte buffer. Writes move the position forward, and Flatten joins
 * everything written into one block. A read copies bytes only when the whole requested size
 * remains. Append moves another stream's bytes to the front or the back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "file/CBinaryStream.h"

using namespace virelle;

TEST(BinaryStream, ManySmallWritesFlattenInOrder) {
  CBinaryStream stream;
  // The byte for step i is i * 7 wrapped to 8 bits: i = 40 gives 280, stored as 24. A byte out of
  // order is reported with its index.
  for (int i = 0; i < 1500; ++i) {
    std::uint8_t byte = static_cast<std::uint8_t>(i * 7);
    stream.Write(&byte, 1);
  }
  EXPECT_EQ(stream.GetPosition(), 1500u);
  const auto* block = stream.Flatten();
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(block->size, 1500u);
  for (int i = 0; i < 1500; ++i) ASSERT_EQ(block->data[i], static_cast<std::uint8_t>(i * 7)) << i;
}

TEST(BinaryStream, LargeWritesSpanChunks) {
  std::vector<std::uint8_t> data(5000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
  CBinaryStream stream;
  stream.Write(data.data(), 700);
  stream.Write(data.data() + 700, 4300);
  const auto* block = stream.Flatten();
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(block->size, 5000u);
  EXPECT_EQ(std::memcmp(block->data, data.data(), 5000), 0);
}

TEST(BinaryStream, ShortReadCopiesNothing) {
  const std::uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7};
  CBinaryStream stream;
  stream.SetData(bytes, sizeof bytes);
  std::uint32_t value = 0;
  stream.Read(&value, 4);
  EXPECT_EQ(value, 0x04030201u);
  value = 0xDEADBEEF;
  // After the first read only bytes 5, 6 and 7 remain, so a 4-byte read copies nothing and the
  // position stays at 4.
  stream.Read(&value, 4);  // 3 remain
  EXPECT_EQ(value, 0xDEADBEEFu);
  EXPECT_EQ(stream.GetPosition(), 4u);
  stream.SetPosition(100);  // past the end: reads stay empty
  stream.Read(&value, 1);
  EXPECT_EQ(value, 0xDEADBEEFu);
  // A stream filled only by SetData, with nothing written, is expected to flatten to nullptr.
  EXPECT_EQ(stream.Flatten(), nullptr);
}

TEST(BinaryStream, AppendFrontAndBack) {
  CBinaryStream a, b, c, empty;
  a.Write("mid", 3);
  b.Write("head", 4);
  c.Write("tail", 4);
  a.Append(b, true);
  a.Append(c, false);
  // 3 + 4 + 4 = 11. The position counts the moved bytes, and b is left empty at position 0.
  EXPECT_EQ(a.GetPosition(), 11u);
  EXPECT_EQ(b.GetPosition(), 0u);
  a.Write("!", 1);
  a.Append(empty, false);  // nothing to move
  const auto* block = a.Flatten();
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block->data), block->size), "headmidtail!");
  // An empty receiver takes nothing and leaves the other stream as it was.
  CBinaryStream target, source;
  source.Write("x", 1);
  // target has nothing written, so this Append is expected to move nothing.
  target.Append(source, false);
  EXPECT_EQ(target.GetPosition(), 0u);
  EXPECT_EQ(source.GetPosition(), 1u);
}
