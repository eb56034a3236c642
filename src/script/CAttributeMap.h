#pragma once
// A tag's attributes: an ordered map from name to value kept as one sorted vector.
// Tags hold a handful of attributes, so one allocation per tag (and cheap copies)
// beats a node per attribute. The interface is the part of std::map the engine uses;
// keys compare bytewise, as std::string does, so iteration order is the same.
//
// Element references and iterators are invalidated by any insertion or erasure.
#include <cstddef>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace virelle {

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
  // Like a map built from the list: of equal names the first one stays.
  CAttributeMap(std::initializer_list<value_type> items);
  CAttributeMap(const StdMap& map);  // NOLINT: implicit, so map-based callers convert
  operator StdMap() const;           // NOLINT: implicit, for interfaces that take a std::map

  iterator begin() { Settle(); return items_.begin(); }
  iterator end() { Settle(); return items_.end(); }
  const_iterator begin() const { Settle(); return items_.begin(); }
  const_iterator end() const { Settle(); return items_.end(); }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }

  bool empty() const { return items_.empty(); }
  size_type size() const { Settle(); return items_.size(); }
  void clear() { items_.clear(); settled_ = true; }
  void reserve(size_type n) { items_.reserve(n); }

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
  iterator erase(const_iterator position) { return items_.erase(position); }

  // Moves every attribute into a new map whose storage is exactly as large as needed;
  // this map is left empty but keeps its capacity (a scratch map reused tag after tag).
  CAttributeMap MoveOut();

  friend bool operator==(const CAttributeMap& a, const CAttributeMap& b) {
    a.Settle();
    b.Settle();
    return a.items_ == b.items_;
  }
  friend bool operator!=(const CAttributeMap& a, const CAttributeMap& b) { return !(a == b); }

 private:
  // Position of the first item whose key is not less than `key`.
  std::size_t LowerBound(std::string_view key) const;
  // Emplaces out of key order into a large map only append; this sorts them in
  // (first of equal keys wins) so that a long unsorted record loads in n log n.
  void Settle() const {
    if (!settled_) SettleNow();
  }
  void SettleNow() const;

  mutable Items items_;
  mutable bool settled_ = true;
};

}  // namespace virelle
