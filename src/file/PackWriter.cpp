/*
 * Serialises the header that precedes pack entry data: the signature, then either fixed "pf0"
 * records or a length-prefixed record index. Each entry's offset is the first data position plus
 * the sizes of all earlier items. For "pf1" to "pf3" the index is built twice, once to learn its
 * length and once with real offsets, because the data starts right after it.
 */
#include "file/PackWriter.h"

#include <cstring>

namespace virelle {

namespace {

void PutU32(std::string& out, std::uint32_t value) {
  char bytes[4];
  std::memcpy(bytes, &value, 4);
  out.append(bytes, 4);
}

void PutText(std::string& out, const std::string& text) {
  PutU32(out, static_cast<std::uint32_t>(text.size()));
  out += text;
}

// The record index: an empty field table, the entry count, then per entry the name
// and either the offset and size ("pf1") or a nested CPackedFile record ("pf2").
std::string BuildIndex(const std::vector<CPackItem>& items, bool nested, std::uint64_t firstData,
                       const std::string& archiveName) {
  std::string index;
  PutU32(index, 0);
  PutU32(index, static_cast<std::uint32_t>(items.size()));
  std::uint64_t offset = firstData;
  for (const CPackItem& item : items) {
    PutText(index, item.name);
    // The nested record's length is the field-table count (4), the archive name's length prefix
    // (4) and its bytes, then offset and size (8); for the name "a.pfs" that is 4+4+5+8 = 21.
    if (nested) PutU32(index, static_cast<std::uint32_t>(4 + 4 + archiveName.size() + 8));
    if (nested) PutU32(index, 0);
    if (nested) PutText(index, archiveName);
    PutU32(index, static_cast<std::uint32_t>(offset));
    PutU32(index, item.size);
    offset += item.size;
  }
  return index;
}

}  // namespace

std::string BuildPackHeader(const std::vector<CPackItem>& items, EPackFormat format, std::uint32_t base,
                            const std::string& archiveName) {
  std::uint64_t total = 0;
  for (const CPackItem& item : items) total += item.size;
  std::string header = PackSignature(format);
  if (header.empty()) return {};

  if (format == PACK_PF0) {
    // "pf0" offsets are relative to the archive start, so with 2 items the first entry begins at 7
    // + 2*268 = 543.
    const std::uint64_t headerSize = kPf0HeaderSize + std::uint64_t{kPf0RecordSize} * items.size();
    if (base + headerSize + total > INT32_MAX) return {};
    PutU32(header, static_cast<std::uint32_t>(items.size()));
    std::uint64_t offset = headerSize;
    for (const CPackItem& item : items) {
      // A name must leave room for at least one NUL in the 260-byte field, so the field always
      // ends in a terminator.
      if (item.name.size() >= kPf0NameSize) return {};
      std::string field = item.name;
      field.resize(kPf0NameSize, '\0');
      header += field;
      PutU32(header, static_cast<std::uint32_t>(offset));
      PutU32(header, item.size);
      offset += item.size;
    }
    return header;
  }

  const bool nested = format != PACK_PF1;
  // The index length does not depend on the offsets it holds.
  const std::uint64_t indexSize = BuildIndex(items, nested, 0, archiveName).size();
  const std::uint64_t firstData = std::uint64_t{base} + kPackIndexStart + indexSize;
  if (firstData + total > INT32_MAX) return {};
  std::string index = BuildIndex(items, nested, firstData, archiveName);
  if (format == PACK_PF3) ScramblePackIndex(reinterpret_cast<std::uint8_t*>(index.data()), index.size());
  PutU32(header, static_cast<std::uint32_t>(index.size()));
  header += index;
  return header;
}

}  // namespace virelle
