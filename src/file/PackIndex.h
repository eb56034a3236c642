#pragma once
// Readers of the two kinds of archive index, over bytes already in memory. They
// never read outside `bytes`: a truncated or corrupt index yields the entries that
// are complete, and a count larger than the data allows is cut to what is there.
#include <cstdint>
#include <functional>
#include <string_view>

namespace virelle {

// Receives one entry: its name, data offset and data size as stored.
using PackEntrySink = std::function<void(std::string_view name, std::int32_t offset, std::int32_t size)>;

// A "pf1" (nested = false) or "pf2" (nested = true, already descrambled for "pf3")
// index. Returns the number of entries delivered.
std::uint32_t ReadPackRecordIndex(std::string_view bytes, bool nested, const PackEntrySink& sink);

// `count` fixed "pf0" records; a name is cut at its first NUL (or at 260 bytes).
// Returns the number of complete records delivered.
std::uint32_t ReadPackFixedRecords(std::string_view bytes, std::uint32_t count, const PackEntrySink& sink);

}  // namespace virelle
