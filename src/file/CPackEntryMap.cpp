#include "file/CPackEntryMap.h"

#include <algorithm>

namespace virelle {

void CPackEntryMap::Rehash(std::size_t capacity) {
  slots_.assign(capacity, CSlot{});
  for (std::size_t i = 0; i < indexed_; ++i) {
    const std::string_view name(items_[i].name, items_[i].length);
    const std::size_t hash = Hash(name);
    Probe(name, hash) = {Tag(hash), static_cast<std::uint32_t>(i + 1)};
  }
}

CPackEntryMap::CSlot& CPackEntryMap::Probe(std::string_view name, std::size_t hash) {
  const std::size_t mask = slots_.size() - 1;
  const std::uint32_t tag = Tag(hash);
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    CSlot& slot = slots_[i];
    if (slot.item == 0) return slot;
    if (slot.tag == tag) {
      const CItem& item = items_[slot.item - 1];
      if (item.length == name.size() && std::memcmp(item.name, name.data(), name.size()) == 0) return slot;
    }
  }
}

CPackEntryMap::CSlot& CPackEntryMap::ProbeItem(std::uint32_t index, std::size_t hash) {
  const std::size_t mask = slots_.size() - 1;
  const std::uint32_t tag = Tag(hash);
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    CSlot& slot = slots_[i];
    if (slot.item == 0) return slot;
    if (slot.tag == tag) {
      const CItem& item = items_[slot.item - 1];
      const CItem& wanted = items_[index];
      if (item.length == wanted.length && std::memcmp(item.name, wanted.name, wanted.length) == 0) return slot;
    }
  }
}

void CPackEntryMap::Insert(std::string_view name, const CPackedFile& entry, bool replace) {
  Append(name, entry);
  Index(replace);
}

void CPackEntryMap::Index(bool replace) {
  const std::size_t first = indexed_;
  const std::size_t count = items_.size() - first;
  if (count == 0) return;
  std::size_t capacity = std::max<std::size_t>(slots_.size(), 16);
  while (capacity * 2 < items_.size() * 3) capacity *= 2;  // at most two thirds full
  if (capacity != slots_.size()) Rehash(capacity);

  std::vector<std::size_t> hashes(count);
  for (std::size_t i = 0; i < count; ++i) hashes[i] = Hash({items_[first + i].name, items_[first + i].length});
  // A stable counting sort by the region of the slot array each name starts probing
  // in, so that the slots are visited in address order; entries of one name keep
  // their order, so replacing works as one by one. The sorted list carries the hash
  // along: an item itself is read only when its slot holds the same hash tag.
  constexpr std::size_t kRegions = 1024;
  const std::size_t mask = slots_.size() - 1;
  std::size_t shift = 0;
  while ((mask >> shift) >= kRegions) ++shift;
  std::vector<std::uint32_t> start(kRegions + 1, 0);
  for (std::size_t hash : hashes) ++start[((hash & mask) >> shift) + 1];
  for (std::size_t r = 0; r < kRegions; ++r) start[r + 1] += start[r];
  struct CPending {
    std::size_t hash;
    std::uint32_t item;
  };
  std::vector<CPending> sorted(count);
  for (std::size_t i = 0; i < count; ++i) {
    sorted[start[(hashes[i] & mask) >> shift]++] = {hashes[i], static_cast<std::uint32_t>(first + i)};
  }

  bool duplicates = false;
  for (const CPending& pending : sorted) {
    CSlot& slot = ProbeItem(pending.item, pending.hash);
    if (slot.item == 0) {
      slot = {Tag(pending.hash), pending.item + 1};
      continue;
    }
    // The same name again, earlier in this batch (the sort keeps their order) or
    // already indexed: the earlier item stays, with the later entry when replacing.
    if (replace) items_[slot.item - 1].entry = items_[pending.item].entry;
    items_[pending.item].dead = true;
    duplicates = true;
  }
  indexed_ = items_.size();
  if (duplicates) {
    items_.erase(std::remove_if(items_.begin(), items_.end(), [](const CItem& item) { return item.dead; }),
                 items_.end());
    indexed_ = items_.size();
    Rehash(slots_.size());
  }
}

const CPackEntryMap::CPackedFile* CPackEntryMap::Find(std::string_view name) const {
  if (slots_.empty()) return nullptr;
  const CSlot& slot = const_cast<CPackEntryMap*>(this)->Probe(name, Hash(name));
  return slot.item != 0 ? &items_[slot.item - 1].entry : nullptr;
}

}  // namespace virelle
