#include "script/CAttributeMap.h"

#include <algorithm>
#include <stdexcept>

namespace virelle {
namespace {

// Below this size an out-of-order emplace inserts in place; above it, it appends and
// the map is sorted once on its next use.
constexpr std::size_t kInPlaceLimit = 32;

bool KeyLess(const CAttributeMap::value_type& a, const CAttributeMap::value_type& b) {
  return std::string_view(a.first) < std::string_view(b.first);
}

}  // namespace

CAttributeMap::CAttributeMap(std::initializer_list<value_type> items) {
  items_.reserve(items.size());
  for (const value_type& item : items) emplace(item.first, item.second);
}

CAttributeMap::CAttributeMap(const StdMap& map) : items_(map.begin(), map.end()) {}

CAttributeMap::operator StdMap() const {
  Settle();
  return StdMap(items_.begin(), items_.end());
}

std::size_t CAttributeMap::LowerBound(std::string_view key) const {
  std::size_t low = 0;
  std::size_t high = items_.size();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (std::string_view(items_[middle].first) < key) low = middle + 1;
    else high = middle;
  }
  return low;
}

CAttributeMap::iterator CAttributeMap::find(std::string_view key) {
  Settle();
  const std::size_t i = LowerBound(key);
  return i < items_.size() && items_[i].first == key ? items_.begin() + static_cast<std::ptrdiff_t>(i)
                                                     : items_.end();
}

CAttributeMap::const_iterator CAttributeMap::find(std::string_view key) const {
  Settle();
  const std::size_t i = LowerBound(key);
  return i < items_.size() && items_[i].first == key ? items_.cbegin() + static_cast<std::ptrdiff_t>(i)
                                                     : items_.cend();
}

const std::string& CAttributeMap::at(std::string_view key) const {
  auto it = find(key);
  if (it == items_.cend()) throw std::out_of_range("CAttributeMap::at");
  return it->second;
}

std::string& CAttributeMap::at(std::string_view key) {
  auto it = find(key);
  if (it == items_.end()) throw std::out_of_range("CAttributeMap::at");
  return it->second;
}

std::string& CAttributeMap::operator[](std::string_view key) {
  Settle();
  const std::size_t i = LowerBound(key);
  if (i < items_.size() && items_[i].first == key) return items_[i].second;
  return items_.emplace(items_.begin() + static_cast<std::ptrdiff_t>(i), std::string(key), std::string())->second;
}

void CAttributeMap::emplace(std::string key, std::string value) {
  if (settled_ && (items_.empty() || std::string_view(items_.back().first) < std::string_view(key))) {
    items_.emplace_back(std::move(key), std::move(value));
    return;
  }
  if (settled_ && items_.size() < kInPlaceLimit) {
    const std::size_t i = LowerBound(key);
    if (i < items_.size() && items_[i].first == key) return;
    items_.emplace(items_.begin() + static_cast<std::ptrdiff_t>(i), std::move(key), std::move(value));
    return;
  }
  items_.emplace_back(std::move(key), std::move(value));
  settled_ = false;
}

CAttributeMap::size_type CAttributeMap::erase(std::string_view key) {
  auto it = find(key);
  if (it == items_.end()) return 0;
  items_.erase(it);
  return 1;
}

CAttributeMap CAttributeMap::MoveOut() {
  Settle();
  CAttributeMap out;
  out.items_.reserve(items_.size());
  for (value_type& item : items_) out.items_.emplace_back(std::move(item.first), std::move(item.second));
  items_.clear();
  return out;
}

void CAttributeMap::SettleNow() const {
  std::stable_sort(items_.begin(), items_.end(), KeyLess);
  auto same = [](const value_type& a, const value_type& b) { return a.first == b.first; };
  items_.erase(std::unique(items_.begin(), items_.end(), same), items_.end());
  settled_ = true;
}

}  // namespace virelle
