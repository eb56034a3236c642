#pragma once
// Builds pack archives for tests from (name, content) lists.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "file/PackWriter.h"

namespace virelle::testing {

using PackContents = std::vector<std::pair<std::string, std::string>>;

// A complete archive whose first byte will lie at physical position `base`.
inline std::string MakeArchive(const PackContents& contents, EPackFormat format, std::uint32_t base = 0) {
  std::vector<CPackItem> items;
  for (const auto& [name, data] : contents) items.push_back({name, static_cast<std::uint32_t>(data.size())});
  std::string archive = BuildPackHeader(items, format, base, "test.pfs");
  for (const auto& [name, data] : contents) archive += data;
  return archive;
}

inline std::string U32Bytes(std::uint32_t value) {
  std::string bytes(4, '\0');
  std::memcpy(bytes.data(), &value, 4);
  return bytes;
}

}  // namespace virelle::testing
