#pragma once
// Readers of the two kinds of archive index, over bytes already in memory. They
// never read outside `bytes`: a truncated or corrupt index yields the entries that
// are complete, and a count larger than the data allows is cut to what is there.
// `sink(name, offset, size)` receives each entry as stored.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "file/PackFormat.h"

namespace virelle {

namespace pack_index_detail {

// Sequential little-endian reads that fail instead of running past the end.
class CByteReader {
 public:
  explicit CByteReader(std::string_view bytes) : bytes_(bytes) {}
  bool U32(std::uint32_t& value) {
    if (bytes_.size() - pos_ < 4) return false;
    std::memcpy(&value, bytes_.data() + pos_, 4);
    pos_ += 4;
    return true;
  }
  bool I32(std::int32_t& value) {
    std::uint32_t raw = 0;
    if (!U32(raw)) return false;
    value = static_cast<std::int32_t>(raw);
    return true;
  }
  bool Bytes(std::uint64_t count, std::string_view& out) {
    if (bytes_.size() - pos_ < count) return false;
    out = bytes_.substr(pos_, static_cast<std::size_t>(count));
    pos_ += static_cast<std::size_t>(count);
    return true;
  }
  bool Text(std::string_view& out) {
    std::uint32_t length = 0;
    return U32(length) && Bytes(length, out);
  }
  // A field table: its count and pairs, which the index does not need.
  bool SkipFieldTable() {
    std::uint32_t count = 0;
    std::string_view pairs;
    return U32(count) && Bytes(std::uint64_t{count} * 8, pairs);
  }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

}  // namespace pack_index_detail

// A "pf1" (nested = false) or "pf2" (nested = true, already descrambled for "pf3")
// index. Returns the number of entries delivered.
template <class Sink>
std::uint32_t ReadPackRecordIndex(std::string_view bytes, bool nested, Sink&& sink) {
  pack_index_detail::CByteReader reader(bytes);
  std::uint32_t count = 0;
  if (!reader.SkipFieldTable() || !reader.U32(count)) return 0;
  std::uint32_t delivered = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string_view name;
    std::int32_t offset = 0, size = 0;
    if (!reader.Text(name)) break;
    if (!nested) {
      if (!reader.I32(offset) || !reader.I32(size)) break;
    } else {
      std::uint32_t length = 0;
      std::string_view unit;
      if (!reader.U32(length) || !reader.Bytes(length, unit)) break;
      pack_index_detail::CByteReader entry(unit);
      std::string_view archive;
      if (!entry.SkipFieldTable() || !entry.Text(archive) || !entry.I32(offset) || !entry.I32(size)) continue;
    }
    sink(name, offset, size);
    ++delivered;
  }
  return delivered;
}

// `count` fixed "pf0" records; a name is cut at its first NUL (or at 260 bytes).
// Returns the number of complete records delivered.
template <class Sink>
std::uint32_t ReadPackFixedRecords(std::string_view bytes, std::uint32_t count, Sink&& sink) {
  pack_index_detail::CByteReader reader(bytes);
  std::uint32_t delivered = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string_view field;
    std::int32_t offset = 0, size = 0;
    if (!reader.Bytes(kPf0NameSize, field) || !reader.I32(offset) || !reader.I32(size)) break;
    sink(field.substr(0, std::min<std::size_t>(field.find('\0'), field.size())), offset, size);
    ++delivered;
  }
  return delivered;
}

}  // namespace virelle
