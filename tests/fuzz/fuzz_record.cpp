// Fuzzes the record reader: a record of every kind of value is read from the input,
// written again and read back, which must give the same values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "save/CSerializer.h"

using namespace virelle;

namespace {

// Nested record with two fields under ids 1 and 2, so nested records and records held by shared
// pointer both go through the serializer.
struct Inner : ISerializable {
  std::int32_t number = 0;
  std::string text;
  void Save(CSerializer& s) const override {
    s.Write(number, 1);
    s.Write(text, 2);
  }
  void Load(CSerializer& s) override {
    s.Read(number, 1);
    s.Read(text, 2);
  }
  bool operator==(const Inner& o) const { return number == o.number && text == o.text; }
};

struct Outer : ISerializable {
  std::int32_t number = 0;
  std::string text;
  std::vector<std::string> texts;
  std::map<std::string, std::int32_t> map;
  Inner inner;
  std::vector<std::shared_ptr<Inner>> owned;
  bool flag = false;
  std::uint32_t bits = 0;
  std::set<std::int32_t> set;
  std::pair<std::string, std::uint8_t> pair;
  std::vector<std::vector<std::int32_t>> grid;

  // Each field goes under its own id from 1 to 11, and Load reads each one back under the same id.
  void Save(CSerializer& s) const override {
    s.Write(number, 1);
    s.Write(text, 2);
    s.Write(texts, 3);
    s.Write(map, 4);
    s.Write(inner, 5);
    s.Write(owned, 6);
    s.Write(flag, 7);
    s.Write(bits, 8);
    s.Write(set, 9);
    s.Write(pair, 10);
    s.Write(grid, 11);
  }
  void Load(CSerializer& s) override {
    s.Read(grid, 11);
    s.Read(number, 1);
    s.Read(text, 2);
    s.Read(texts, 3);
    s.Read(map, 4);
    s.Read(inner, 5);
    s.Read(owned, 6);
    s.Read(flag, 7);
    s.Read(bits, 8);
    s.Read(set, 9);
    s.Read(pair, 10);
  }
  // Compares what the owned pointers point to, because shared_ptr equality would compare addresses
  // and not contents; the sizes are checked first so indexing o.owned stays in range.
  bool operator==(const Outer& o) const {
    if (owned.size() != o.owned.size()) return false;
    for (std::size_t i = 0; i < owned.size(); ++i) {
      if (!(*owned[i] == *o.owned[i])) return false;
    }
    return number == o.number && text == o.text && texts == o.texts && map == o.map && inner == o.inner &&
           flag == o.flag && bits == o.bits && set == o.set && pair == o.pair && grid == o.grid;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Inputs above 1 MiB (1,048,576 bytes) are skipped, which also keeps the size within the
  // uint32_t that SetRecord takes.
  if (size > 1u << 20) return 0;
  Outer first;
  {
    CSerializer reader;
    reader.SetRecord(data, static_cast<std::uint32_t>(size));
    first.Load(reader);
  }
  // Nothing read can hold more elements than the input had bytes.
  if (first.texts.size() > size || first.owned.size() > size || first.grid.size() > size) std::abort();

  CSerializer writer;
  first.Save(writer);
  // The written record is copied into a byte vector so a second reader can be given its data
  // pointer and size.
  auto bytes = writer.Finish();
  std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
  Outer second;
  CSerializer reader;
  reader.SetRecord(copy.data(), static_cast<std::uint32_t>(copy.size()));
  second.Load(reader);
  // Whatever the first read produced must come back unchanged after a write and a second read; any
  // difference aborts so the fuzzer reports it.
  if (!(first == second)) std::abort();
  return 0;
}
