#pragma once
// The entries of one mounted archive: an open-addressing hash table from entry name
// (exact bytes) to CPackedFile. Names are not copied: they point into index bytes
// that the archive keeps alive. Entries live in one dense array; a small slot array
// (32 bits of hash and an item number per slot) indexes them. Mounting appends all
// entries first and indexes them in one pass that walks the slot array in address
// order, so a large archive costs about one hash per entry and no allocation per entry.
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include "file/CPackFile.h"

namespace virelle {

class CPackEntryMap {
 public:
  using CPackedFile = CPackFile::CPackedFile;

  // Adds an entry; an entry of the same name is replaced only when `replace` is set.
  void Insert(std::string_view name, const CPackedFile& entry, bool replace);
  // Bulk form of Insert: Append any number of entries, then Index them (with the
  // same outcome as inserting them one by one in order). Appended entries are not
  // found before Index.
  void Append(std::string_view name, const CPackedFile& entry) {
    items_.push_back({name.data(), static_cast<std::uint32_t>(name.size()), false, entry});
  }
  void Index(bool replace);
  // Room for `count` appended entries without moving the array.
  void Reserve(std::size_t count) { items_.reserve(items_.size() + count); }

  const CPackedFile* Find(std::string_view name) const;
  std::size_t size() const { return indexed_; }
  bool empty() const { return indexed_ == 0; }

  // Visits every entry, in the order of insertion.
  template <class F>
  void ForEach(F&& visit) const {
    for (std::size_t i = 0; i < indexed_; ++i) visit(std::string_view(items_[i].name, items_[i].length), items_[i].entry);
  }

 private:
  struct CItem {
    const char* name;
    std::uint32_t length;
    bool dead;  // a duplicate folded into an earlier item during Index
    CPackedFile entry;
  };
  struct CSlot {
    std::uint32_t tag = 0;   // high 32 bits of the name's hash
    std::uint32_t item = 0;  // item number plus 1; 0 marks a free slot
  };

  static std::size_t Hash(std::string_view name) { return std::hash<std::string_view>()(name); }
  static std::uint32_t Tag(std::size_t hash) { return static_cast<std::uint32_t>(hash >> 32); }
  void Rehash(std::size_t capacity);
  // The slot holding `name`, or the free slot where it belongs.
  CSlot& Probe(std::string_view name, std::size_t hash);
  // The same for the name of items_[index], which is read only on a tag match.
  CSlot& ProbeItem(std::uint32_t index, std::size_t hash);

  std::vector<CSlot> slots_;
  std::vector<CItem> items_;
  std::size_t indexed_ = 0;  // items_[0, indexed_) are in the slot array
};

}  // namespace virelle
