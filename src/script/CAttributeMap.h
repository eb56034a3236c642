#pragma once
// A tag's attributes: an ordered map from name to value kept as one sorted vector.
// Tags hold a handful of attributes, so one allocation per tag (and cheap copies)
// beats a node per attribute. The interface is the part of std::map the engine uses;
// keys compare bytewise, as std::string does, so iteration order is the same.
//
// A parser packs a tag's attributes into one buffer; the first access that needs
// them as strings unpacks them. Most blocks of a script are never executed, so most
// tags are never unpacked, and a copy of a packed map is a single copy of bytes.
//
// Element references and iterators are invalidated by any insertion or erasure.
#include <cstddef>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace virelle {

// An attribute as the tokenizer reads it: views valid while the tag is reported.
struct AttributeView {
  std::string_view name;
  std::string_view value;
};
using AttributeViews = std::vector<AttributeView>;

// Equality of short names (tag and attribute names): a loop kept inline, where
// comparing views calls memcmp.
inline bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// Sorts by name; of equal names the last one stays (a later attribute replaces).
void NormalizeAttributeViews(AttributeViews& views);
// The attribute `name` of a normalized list, or null.
const AttributeView* FindAttributeView(const AttributeViews& views, std::string_view name);

class CAttributeMap {
 public:
  using key_type = std::string;
  using mapped_type = std::string;
  using value_type = std::pair<std::string, std::string>;
  using Items = std::vector<value_type>;
  using iterator = Items::iterator;
  using const_iterator = Items::const_iterator;
  using size_type = std::size_t;
  using StdMap = std::map<std::string, std::string>;

  CAttributeMap() = default;
  ~CAttributeMap();
  CAttributeMap(const CAttributeMap& other);
  CAttributeMap& operator=(const CAttributeMap& other);
  CAttributeMap(CAttributeMap&&) noexcept = default;
  CAttributeMap& operator=(CAttributeMap&&) noexcept = default;
  // Packs a normalized list.
  explicit CAttributeMap(const AttributeViews& normalized);
  // Like a map built from the list: of equal names the first one stays.
  CAttributeMap(std::initializer_list<value_type> items);
  CAttributeMap(const StdMap& map);  // NOLINT: implicit, so map-based callers convert
  operator StdMap() const;           // NOLINT: implicit, for interfaces that take a std::map

  iterator begin() { return Open().begin(); }
  iterator end() { return Open().end(); }
  const_iterator begin() const { return Open().cbegin(); }
  const_iterator end() const { return Open().cend(); }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }

  bool empty() const { return expanded_ ? expanded_->items.empty() : packed_ == nullptr; }
  size_type size() const;
  void clear();
  void reserve(size_type n) { Open().reserve(n); }

  iterator find(std::string_view key);
  const_iterator find(std::string_view key) const;
  size_type count(std::string_view key) const { return find(key) != end() ? 1 : 0; }
  bool contains(std::string_view key) const { return count(key) != 0; }
  // Throws std::out_of_range for a missing key, as std::map::at does.
  const std::string& at(std::string_view key) const;
  std::string& at(std::string_view key);

  // The value of `key`, inserted empty when missing.
  std::string& operator[](std::string_view key);
  // Inserts when `key` is missing; an existing value stays (std::map::emplace).
  void emplace(std::string key, std::string value);
  void insert_or_assign(std::string_view key, std::string value) { (*this)[key] = std::move(value); }
  size_type erase(std::string_view key);
  iterator erase(const_iterator position) { return Open().erase(position); }

  friend bool operator==(const CAttributeMap& a, const CAttributeMap& b) { return a.Open() == b.Open(); }
  friend bool operator!=(const CAttributeMap& a, const CAttributeMap& b) { return !(a == b); }

 private:
  struct Expanded {
    Items items;
    // False after emplaces out of key order into a large map: they only append, and
    // are sorted in (first of equal keys wins) on the next use, so that a long
    // unsorted record loads in n log n.
    bool settled = true;
  };

  // The attributes as strings, unpacked and sorted.
  Items& Open() const;
  Expanded& Expand() const;
  // Position of the first item whose key is not less than `key`.
  static std::size_t LowerBound(const Items& items, std::string_view key);

  // Packed layout: u32 byte size, u32 count, count pairs of u32 name and value
  // lengths, then the names and values one after another. Null when empty or expanded.
  mutable std::unique_ptr<char[]> packed_;
  mutable std::unique_ptr<Expanded> expanded_;
};

}  // namespace virelle
