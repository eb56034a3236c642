/*
 * Checks CSerializer's tagged record format. Each Write stores a value under a field number, and
 * Finish produces a record made of a 4-byte count, a table of 8-byte (number, offset) pairs, and
 * then the value bytes. After SetRecord, Read finds fields by number, so the order of reads does
 * not have to match the order of writes. Nested objects, containers, shared pointers, and std::any
 * values handled through registered extensions are stored as nested records. Reading a field the
 * record lacks keeps the target's value, while lengths or counts that run past the record yield
 * empty values.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include "save/CSerializer.h"

using namespace virelle;

namespace {

// Reads 4 bytes at `at` in host byte order. The caller must leave at least 4 bytes after `at`.
std::uint32_t U32(std::span<const std::uint8_t> bytes, std::size_t at) {
  std::uint32_t v = 0;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

struct Inner : ISerializable {
  int a = -1;
  std::string text = "default";
  void Save(CSerializer& s) const override {
    s.Write(a, 1);
    s.Write(text, 2);
  }
  void Load(CSerializer& s) override {
    s.Read(a, 1);
    s.Read(text, 2);
  }
};

struct Outer : ISerializable {
  // Only controls Save, where field 4 is written only from version 4 on. Load always asks for
  // field 4, so an older record has to leave it at its default.
  int version = 3;  // how many fields this "version" of the class knows
  int one = 0;
  std::string two;
  float three = 0;
  bool four = true;  // a newer field
  std::vector<std::string> list;
  std::map<std::string, int> map;
  Inner inner;
  std::vector<std::shared_ptr<Inner>> owned;
  void Save(CSerializer& s) const override {
    s.Write(one, 1);
    s.Write(two, 2);
    s.Write(three, 3);
    if (version >= 4) s.Write(four, 4);
    s.Write(list, 5);
    s.Write(map, 6);
    s.Write(inner, 7);
    s.Write(owned, 8);
  }
  void Load(CSerializer& s) override {
    // Deliberately in another order than written.
    s.Read(owned, 8);
    s.Read(four, 4);
    s.Read(map, 6);
    s.Read(three, 3);
    s.Read(inner, 7);
    s.Read(two, 2);
    s.Read(list, 5);
    s.Read(one, 1);
  }
};

// Copies the finished bytes into a vector that the test owns.
std::vector<std::uint8_t> SaveRecord(const ISerializable& object) {
  CSerializer s;
  object.Save(s);
  auto bytes = s.Finish();
  return {bytes.begin(), bytes.end()};
}

void LoadRecord(const std::vector<std::uint8_t>& bytes, ISerializable& object) {
  CSerializer s;
  s.SetRecord(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  object.Load(s);
}

}  // namespace

TEST(Serializer, RoundTripInAnyOrderWithMissingFieldDefaults) {
  Outer out;
  out.one = 42;
  out.two = "two";
  out.three = 1.5f;
  out.list = {"a", "", "ccc"};
  out.map = {{"x", 1}, {"y", 2}};
  out.inner.a = 9;
  out.inner.text = "";
  // Each shared pointer is saved as a nested Inner. On load, owned[0] must come back with Inner's
  // default a of -1 and owned[1] with 77.
  out.owned = {std::make_shared<Inner>(), std::make_shared<Inner>()};
  out.owned[1]->a = 77;
  auto bytes = SaveRecord(out);

  Outer in;
  // The reader knows field 4 but the record does not contain it. The stale list entry checks that
  // a loaded container replaces the old contents instead of appending to them.
  in.version = 4;
  in.four = true;
  in.list = {"stale"};
  LoadRecord(bytes, in);
  EXPECT_EQ(in.one, 42);
  EXPECT_EQ(in.two, "two");
  EXPECT_EQ(in.three, 1.5f);
  EXPECT_TRUE(in.four);  // not in the record: keeps its default
  EXPECT_EQ(in.list, out.list);
  EXPECT_EQ(in.map, out.map);
  EXPECT_EQ(in.inner.a, 9);
  EXPECT_EQ(in.inner.text, "");  // an empty text clears the target
  ASSERT_EQ(in.owned.size(), 2u);
  EXPECT_EQ(in.owned[0]->a, -1);
  EXPECT_EQ(in.owned[1]->a, 77);
}

TEST(Serializer, FieldTableLayout) {
  CSerializer s;
  s.Write(std::int32_t{0x11111111}, 5);
  s.Write(std::uint8_t{0x22}, 8);
  s.Write(std::string("abc"), 4);
  // The entry for field 5 now points to a new copy appended at offset 40, that is body 28 plus 12.
  // The old 4 bytes at offset 28 stay in the record, so the size is 28 + 4 (old) + 1 + 7 (length 3
  // plus "abc") + 4 (new) = 44.
  s.Write(std::int32_t{0x33333333}, 5);  // a later write of the same number replaces the entry
  auto bytes = s.Finish();
  ASSERT_EQ(U32(bytes, 0), 3u);
  const std::size_t body = 4 + 8 * 3;
  ASSERT_EQ(bytes.size(), body + 4 + 1 + 7 + 4);
  std::map<std::uint32_t, std::uint32_t> table;
  for (int i = 0; i < 3; ++i) table[U32(bytes, 4 + 8 * i)] = U32(bytes, 8 + 8 * i);
  EXPECT_EQ(table[5], body + 12);
  EXPECT_EQ(U32(bytes, table[5]), 0x33333333u);
  EXPECT_EQ(bytes[table[8]], 0x22);
  EXPECT_EQ(U32(bytes, table[4]), 3u);
  EXPECT_EQ(std::memcmp(bytes.data() + table[4] + 4, "abc", 3), 0);
}

TEST(Serializer, EmptyObjectsAndContainers) {
  struct Empty : ISerializable {
    void Save(CSerializer&) const override {}
    void Load(CSerializer&) override {}
  };
  CSerializer empty;
  // A serializer with no writes finishes with no bytes at all, not even a count of zero.
  EXPECT_TRUE(empty.Finish().empty());  // nothing written: no table at all

  struct Holder : ISerializable {
    Empty e;
    std::vector<int> v;
    std::set<int> set;
    void Save(CSerializer& s) const override {
      s.Write(e, 1);
      s.Write(v, 2);
      s.Write(set, 3);
    }
    void Load(CSerializer& s) override {
      s.Read(e, 1);
      s.Read(v, 2);
      s.Read(set, 3);
    }
  } h;
  auto bytes = SaveRecord(h);
  // Here 40 bytes = a count, three table entries, and three 4-byte zeros. The empty object gets a
  // nested length of 0, and the empty vector and set each get an element count of 0.
  EXPECT_EQ(bytes.size(), 4u + 3 * 8 + 3 * 4);
  EXPECT_EQ(U32(bytes, 28), 0u);  // the empty object is a nested record of length 0
  Holder back;
  back.v = {1, 2};
  back.set = {5};
  // Loading empty containers clears the non-empty targets.
  LoadRecord(bytes, back);
  EXPECT_TRUE(back.v.empty());
  EXPECT_TRUE(back.set.empty());
}

TEST(Serializer, TruncatedRecordsYieldEmptyValues) {
  Outer out;
  out.one = 5;
  out.two = "a fairly long text";
  out.list = {"one", "two", "three"};
  out.map = {{"k", 1}};
  out.inner.text = "inner";
  out.owned = {std::make_shared<Inner>()};
  auto full = SaveRecord(out);
  // Tries every prefix of the record, from no bytes to one byte short of the full record.
  for (std::size_t cut = 0; cut < full.size(); ++cut) {
    std::vector<std::uint8_t> part(full.begin(), full.begin() + cut);
    Outer in;
    LoadRecord(part, in);
    // Whatever survives is either the written value or empty, never garbage.
    EXPECT_TRUE(in.two.empty() || in.two == out.two) << cut;
    EXPECT_LE(in.list.size(), 3u) << cut;
    for (std::size_t i = 0; i < in.list.size(); ++i) {
      EXPECT_TRUE(in.list[i].empty() || in.list[i] == out.list[i]) << cut;
    }
    EXPECT_TRUE(in.inner.text == "inner" || in.inner.text == "default" || in.inner.text.empty()) << cut;
  }
}

TEST(Serializer, HostileLengthsAndCounts) {
  // Field 1 is a container claiming 2^31 elements, field 2 a text claiming 2^31 bytes.
  std::vector<std::uint8_t> bytes;
  // Writes each value least significant byte first, which matches how U32 reads it on a
  // little-endian host.
  auto put = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  // The record has a count of 3 and table entries (1 → 28), (2 → 32) and (3 → 0xFFFFFFF0). It then
  // has two 4-byte claims at offsets 28 and 32, for 36 bytes in all.
  put(3);
  put(1), put(28);
  put(2), put(32);
  put(3), put(0xFFFFFFF0u);  // offset far outside the record
  put(0x80000000u);
  put(0x80000000u);
  std::vector<std::string> list = {"x"};
  std::string text = "y";
  int far = 7;
  CSerializer s;
  s.SetRecord(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  s.Read(list, 1);
  s.Read(text, 2);
  s.Read(far, 3);
  // Both oversized claims come back empty. The field whose offset lies outside the record is
  // treated as missing and keeps its 7.
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(text.empty());
  EXPECT_EQ(far, 7);
}

namespace {
struct Point {
  int x = 0, y = 0;
};
struct PointExtension : ISerializerExtension {
  bool Save(CSerializer& s, const std::any& value) override {
    const Point* p = std::any_cast<Point>(&value);
    // Returning false when the any holds another type lets the serializer fall back to its
    // handling for unknown types.
    if (!p) return false;
    s.Write(p->x, 1);
    s.Write(p->y, 2);
    return true;
  }
  bool Load(CSerializer& s, std::any& value) override {
    Point* p = std::any_cast<Point>(&value);
    if (!p) return false;
    s.Read(p->x, 1);
    s.Read(p->y, 2);
    return true;
  }
};
}  // namespace

TEST(Serializer, ExtensionsHandleTypeErasedValues) {
  // Extensions are registered on the class, not on an instance. They are cleared before and after
  // the test so that they do not leak into other tests.
  CSerializer::ClearExtensions();
  CSerializer::AddExtension(std::make_shared<PointExtension>());
  CSerializer w;
  w.Write(std::any(Point{3, 4}), 1);
  w.Write(std::any(std::string("unknown")), 2);  // no extension: an empty nested record
  w.Write(std::int32_t{9}, 3);
  auto bytes = w.Finish();
  std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());

  CSerializer r;
  r.SetRecord(copy.data(), static_cast<std::uint32_t>(copy.size()));
  std::any point = Point{};
  std::any other = std::string("keep");
  int nine = 0;
  r.Read(point, 1);
  r.Read(other, 2);
  r.Read(nine, 3);
  EXPECT_EQ(std::any_cast<Point>(point).x, 3);
  EXPECT_EQ(std::any_cast<Point>(point).y, 4);
  // The unknown type was written as an empty nested record, and reading it back leaves the
  // target's "keep" unchanged.
  EXPECT_EQ(std::any_cast<std::string>(other), "keep");
  EXPECT_EQ(nine, 9);
  CSerializer::ClearExtensions();
}
