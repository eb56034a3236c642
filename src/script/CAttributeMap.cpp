/*
 * Holds attributes as a sorted, duplicate-free list of name/value strings in one of two forms. The
 * packed form is one block: 8 bytes of total size and count, a name length and value length per
 * entry, then all their bytes. The expanded form is a vector of pairs. Expand unpacks the block on
 * first need and drops it, and Open also sorts and deduplicates when emplace has left the list
 * unsettled. Lookups and changes go through Open, while size reads a packed block's count
 * directly, so an untouched map stays packed.
 */
#include "script/CAttributeMap.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace virelle {
namespace {

// Below this size an out-of-order emplace inserts in place; above it, it appends and
// the map is sorted once on its next use. Lists this short are also sorted in place.
constexpr std::size_t kInPlaceLimit = 32;

std::uint32_t ReadU32(const char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void WriteU32(char* p, std::size_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  std::memcpy(p, &u, sizeof u);
}

constexpr std::size_t kHeader = 8;

// Bytewise order, as std::string compares. Names are short and mostly differ early.
inline bool NameLess(std::string_view a, std::string_view b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Compares bytes as unsigned, so a byte of 0x80 or more sorts after every ASCII letter.
    if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
  }
  // On a shared prefix the shorter name sorts first: "ab" before "abc".
  return a.size() < b.size();
}

}  // namespace

void NormalizeAttributeViews(AttributeViews& views) {
  const std::size_t n = views.size();
  if (n < 2) return;
  auto less = [](const AttributeView& a, const AttributeView& b) { return NameLess(a.name, b.name); };
  // Short lists use insertion sort, which is stable like stable_sort, so equal names keep their
  // input order either way.
  if (n <= kInPlaceLimit) {
    for (std::size_t i = 1; i < n; ++i) {
      if (!less(views[i], views[i - 1])) continue;
      const AttributeView v = views[i];
      std::size_t j = i;
      for (; j > 0 && less(v, views[j - 1]); --j) views[j] = views[j - 1];
      views[j] = v;
    }
  } else {
    std::stable_sort(views.begin(), views.end(), less);
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // Only the last of a run of equal names is kept, so for "a=1, a=2" the later "a=2" survives.
    if (i + 1 < n && SameName(views[i + 1].name, views[i].name)) continue;
    views[kept++] = views[i];
  }
  views.resize(kept);
}

const AttributeView* FindAttributeView(const AttributeViews& views, std::string_view name) {
  auto it = std::lower_bound(views.begin(), views.end(), name,
                             [](const AttributeView& v, std::string_view n) { return NameLess(v.name, n); });
  // lower_bound relies on the order NormalizeAttributeViews leaves; SameName then confirms the
  // match.
  return it != views.end() && SameName(it->name, name) ? &*it : nullptr;
}

CAttributeMap::~CAttributeMap() = default;

CAttributeMap::CAttributeMap(const AttributeViews& normalized) {
  if (normalized.empty()) return;
  // Example: "id"="7" and "x"="" need 8 + 16 + 3 + 1 = 28 bytes.
  std::size_t bytes = kHeader + 8 * normalized.size();
  for (const AttributeView& v : normalized) bytes += v.name.size() + v.value.size();
  // Views are copied in the order given, so the block is sorted only if they were normalized.
  packed_ = std::make_unique_for_overwrite<char[]>(bytes);
  char* p = packed_.get();
  WriteU32(p, bytes);
  WriteU32(p + 4, normalized.size());
  char* lengths = p + kHeader;
  char* data = lengths + 8 * normalized.size();
  for (const AttributeView& v : normalized) {
    WriteU32(lengths, v.name.size());
    WriteU32(lengths + 4, v.value.size());
    lengths += 8;
    if (!v.name.empty()) std::memcpy(data, v.name.data(), v.name.size());
    data += v.name.size();
    if (!v.value.empty()) std::memcpy(data, v.value.data(), v.value.size());
    data += v.value.size();
  }
}

CAttributeMap::CAttributeMap(const CAttributeMap& other) { *this = other; }

CAttributeMap& CAttributeMap::operator=(const CAttributeMap& other) {
  if (this == &other) return *this;
  // Copying an expanded source settles it first, so the copy is sorted and duplicate-free.
  if (other.expanded_) {
    other.Open();
    expanded_ = std::make_unique<Expanded>(*other.expanded_);
    packed_.reset();
  } else if (other.packed_) {
    // A packed block is copied whole, using the total size held in its first 4 bytes.
    const std::uint32_t bytes = ReadU32(other.packed_.get());
    packed_ = std::make_unique_for_overwrite<char[]>(bytes);
    std::memcpy(packed_.get(), other.packed_.get(), bytes);
    expanded_.reset();
  } else {
    packed_.reset();
    expanded_.reset();
  }
  return *this;
}

CAttributeMap::CAttributeMap(std::initializer_list<value_type> items) {
  Open().reserve(items.size());
  for (const value_type& item : items) emplace(item.first, item.second);
}

CAttributeMap::CAttributeMap(const StdMap& map) {
  if (!map.empty()) Open().assign(map.begin(), map.end());
}

CAttributeMap::operator StdMap() const {
  const Items& items = Open();
  return StdMap(items.begin(), items.end());
}

CAttributeMap::Expanded& CAttributeMap::Expand() const {
  if (!expanded_) {
    expanded_ = std::make_unique<Expanded>();
    if (packed_) {
      const char* p = packed_.get();
      const std::uint32_t count = ReadU32(p + 4);
      const char* lengths = p + kHeader;
      const char* data = lengths + 8 * static_cast<std::size_t>(count);
      Items& items = expanded_->items;
      items.reserve(count);
      for (std::uint32_t i = 0; i < count; ++i, lengths += 8) {
        const std::uint32_t name = ReadU32(lengths);
        const std::uint32_t value = ReadU32(lengths + 4);
        items.emplace_back(std::string(data, name), std::string(data + name, value));
        data += name + value;
      }
      // Once unpacked, the block is released, so the map stays expanded from then on.
      packed_.reset();
    }
  }
  return *expanded_;
}

CAttributeMap::Items& CAttributeMap::Open() const {
  Expanded& e = Expand();
  if (!e.settled) {
    // The sort is stable and std::unique keeps the first of equal keys, so the value emplaced
    // earliest wins.
    auto less = [](const value_type& a, const value_type& b) { return std::string_view(a.first) < b.first; };
    std::stable_sort(e.items.begin(), e.items.end(), less);
    auto same = [](const value_type& a, const value_type& b) { return a.first == b.first; };
    e.items.erase(std::unique(e.items.begin(), e.items.end(), same), e.items.end());
    e.settled = true;
  }
  return e.items;
}

CAttributeMap::size_type CAttributeMap::size() const {
  // An expanded list may still hold unsorted duplicates, so it is settled before counting; a
  // packed map answers from its header without unpacking.
  if (expanded_) return Open().size();
  return packed_ ? ReadU32(packed_.get() + 4) : 0;
}

void CAttributeMap::clear() {
  packed_.reset();
  if (expanded_) {
    expanded_->items.clear();
    // An empty list is trivially sorted; marking it settled lets the next emplace append directly.
    expanded_->settled = true;
  }
}

std::size_t CAttributeMap::LowerBound(const Items& items, std::string_view key) {
  std::size_t low = 0;
  std::size_t high = items.size();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (std::string_view(items[middle].first) < key) low = middle + 1;
    else high = middle;
  }
  return low;
}

CAttributeMap::iterator CAttributeMap::find(std::string_view key) {
  Items& items = Open();
  const std::size_t i = LowerBound(items, key);
  // Returned iterators point into the expanded vector and may be invalidated by any insertion or
  // erase.
  return i < items.size() && items[i].first == key ? items.begin() + static_cast<std::ptrdiff_t>(i) : items.end();
}

CAttributeMap::const_iterator CAttributeMap::find(std::string_view key) const {
  const Items& items = Open();
  const std::size_t i = LowerBound(items, key);
  return i < items.size() && items[i].first == key ? items.cbegin() + static_cast<std::ptrdiff_t>(i)
                                                   : items.cend();
}

const std::string& CAttributeMap::at(std::string_view key) const {
  auto it = find(key);
  if (it == end()) throw std::out_of_range("CAttributeMap::at");
  return it->second;
}

std::string& CAttributeMap::at(std::string_view key) {
  auto it = find(key);
  if (it == end()) throw std::out_of_range("CAttributeMap::at");
  return it->second;
}

std::string& CAttributeMap::operator[](std::string_view key) {
  Items& items = Open();
  const std::size_t i = LowerBound(items, key);
  if (i < items.size() && items[i].first == key) return items[i].second;
  // Inserting at the lower bound keeps the list sorted without unsettling it.
  return items.emplace(items.begin() + static_cast<std::ptrdiff_t>(i), std::string(key), std::string())->second;
}

void CAttributeMap::emplace(std::string key, std::string value) {
  Expanded& e = Expand();
  Items& items = e.items;
  // Keys arriving in ascending order are appended directly; a key equal to the last one is not
  // taken here.
  if (e.settled && (items.empty() || std::string_view(items.back().first) < std::string_view(key))) {
    items.emplace_back(std::move(key), std::move(value));
    return;
  }
  if (e.settled && items.size() < kInPlaceLimit) {
    const std::size_t i = LowerBound(items, key);
    // As with std::map, an existing key keeps its old value.
    if (i < items.size() && items[i].first == key) return;
    items.emplace(items.begin() + static_cast<std::ptrdiff_t>(i), std::move(key), std::move(value));
    return;
  }
  // Large out-of-order inserts defer sorting: the 33rd key, if smaller than the last, is appended
  // and the next Open sorts everything once.
  items.emplace_back(std::move(key), std::move(value));
  e.settled = false;
}

CAttributeMap::size_type CAttributeMap::erase(std::string_view key) {
  auto it = find(key);
  if (it == end()) return 0;
  // Open returns the same settled vector that find searched, so the iterator is still valid here.
  Open().erase(it);
  return 1;
}

}  // namespace virelle
