#pragma once
// The blocks of one parsed script. A parse writes each block as a small record into
// one array and its name and packed attributes into one byte buffer; a block becomes
// a CScriptBlock the first time it is asked for, and stays that same object from
// then on. Most blocks of a long script are never executed, and the label and
// control-flow scans read a block's type and name without building it.
//
// Blocks added whole (push_back) are kept as they are; a null one becomes an empty tag.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "script/CScriptBlock.h"

namespace virelle {

class CScriptBlockArray {
 public:
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = ScriptBlockPtr;
    using difference_type = std::ptrdiff_t;
    using pointer = const ScriptBlockPtr*;
    using reference = const ScriptBlockPtr&;

    const_iterator() = default;
    const_iterator(const CScriptBlockArray* array, std::size_t index) : array_(array), index_(index) {}
    reference operator*() const { return (*array_)[index_]; }
    pointer operator->() const { return &(*array_)[index_]; }
    const_iterator& operator++() { return ++index_, *this; }
    const_iterator operator++(int) { const_iterator old = *this; ++index_; return old; }
    const_iterator& operator--() { return --index_, *this; }
    const_iterator& operator+=(difference_type n) { return index_ += static_cast<std::size_t>(n), *this; }
    const_iterator operator+(difference_type n) const { return {array_, index_ + static_cast<std::size_t>(n)}; }
    difference_type operator-(const const_iterator& o) const {
      return static_cast<difference_type>(index_) - static_cast<difference_type>(o.index_);
    }
    bool operator==(const const_iterator& o) const { return index_ == o.index_; }
    bool operator!=(const const_iterator& o) const { return index_ != o.index_; }

   private:
    const CScriptBlockArray* array_ = nullptr;
    std::size_t index_ = 0;
  };
  using iterator = const_iterator;
  using value_type = ScriptBlockPtr;
  using size_type = std::size_t;

  CScriptBlockArray();
  ~CScriptBlockArray();
  CScriptBlockArray(const CScriptBlockArray&);
  CScriptBlockArray& operator=(const CScriptBlockArray&);
  CScriptBlockArray(CScriptBlockArray&&) noexcept;
  CScriptBlockArray& operator=(CScriptBlockArray&&) noexcept;
  CScriptBlockArray(const ScriptBlockList& blocks);  // NOLINT: implicit, for lists built by hand
  CScriptBlockArray(std::initializer_list<ScriptBlockPtr> blocks) : CScriptBlockArray(ScriptBlockList(blocks)) {}

  std::size_t size() const { return records_.size(); }
  bool empty() const { return records_.empty(); }
  void clear();
  // Room for about `blocks` blocks holding `bytes` bytes of names and attributes.
  // Large storage comes from arrays destroyed earlier when there is some: a script
  // parsed again (the interpreter drops and reloads its scripts when a game is
  // loaded) or the next one parsed reuses memory that is already mapped, which costs
  // far less than fresh pages.
  void reserve(std::size_t blocks, std::size_t bytes = 0);

  // The block at `index` (< size()), built on first use.
  const ScriptBlockPtr& operator[](std::size_t index) const;
  const ScriptBlockPtr& at(std::size_t index) const;
  const ScriptBlockPtr& front() const { return (*this)[0]; }
  const ScriptBlockPtr& back() const { return (*this)[size() - 1]; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

  // What a block is, without building it.
  int TypeAt(std::size_t index) const;
  int LineAt(std::size_t index) const;
  std::string_view NameAt(std::size_t index) const;

  // While a source is attached, its bytes are kept whole and names that are views of
  // it are stored as positions in that copy instead of being copied one by one.
  // Detach before the source may change.
  void AttachSource(std::string_view source);
  void DetachSource() { source_ = {}; }

  // Appends a block. `attributes` may come in any order and repeat a name (the last
  // one counts): they are sorted when the block is built.
  void Add(int type, int line, std::string_view name, const AttributeViews& attributes);
  void Add(int type, int line, std::string_view name) {
    const std::uint32_t offset = Fits(type, line) ? StoreName(name) : kNone;
    if (offset == kNone) AddBuilt(type, line, name);
    else Append(offset, static_cast<std::uint32_t>(name.size()), kNone, LineAndType(line, type));
  }
  void push_back(ScriptBlockPtr block);

  // Every block, built.
  ScriptBlockList ToList() const;

 private:
  struct Record {
    std::uint32_t name;        // offset of the name in bytes_
    std::uint32_t nameSize;
    std::uint32_t attributes;  // offset of the attribute list in bytes_, or kNone
    std::uint32_t lineAndType; // line << 2 | type

    int Line() const { return static_cast<int>(lineAndType >> 2); }
    int Type() const { return static_cast<int>(lineAndType & 3); }
  };
  // Whether a record can hold the line and type (else the block is kept built).
  static bool Fits(int type, int line) { return type >= 0 && type <= 3 && line >= 0 && line < (1 << 29); }
  static std::uint32_t LineAndType(int line, int type) {
    return static_cast<std::uint32_t>(line) << 2 | static_cast<std::uint32_t>(type);
  }
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  // A growing array of plain values that are written in place, never filled first.
  template <class T>
  class Pod {
    static_assert(std::is_trivially_copyable_v<T>);

   public:
    using value_type = T;
    Pod() = default;
    Pod(const Pod& other) { *this = other; }
    Pod& operator=(const Pod& other);
    Pod(Pod&& other) noexcept { *this = std::move(other); }
    Pod& operator=(Pod&& other) noexcept;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::size_t capacity() const { return capacity_; }
    const T* data() const { return data_.get(); }
    T* data() { return data_.get(); }
    const T& operator[](std::size_t i) const { return data_[i]; }
    void clear() { size_ = 0; }
    void Truncate(std::size_t n) { size_ = std::min(size_, n); }
    void reserve(std::size_t n);
    // Room for n more values at the end, counted as written.
    T* Extend(std::size_t n) {
      if (capacity_ - size_ < n) reserve(std::max(size_ + n, 2 * capacity_));
      T* at = data_.get() + size_;
      size_ += n;
      return at;
    }
    void push_back(const T& value) { *Extend(1) = value; }

   private:
    std::unique_ptr<T[]> data_;
    std::size_t size_ = 0, capacity_ = 0;
  };
  using Bytes = Pod<char>;

  struct Pool;
  static const std::shared_ptr<Pool>& SharedPool();
  // Hands large storage back to the pool.
  void Recycle();

  // An attribute list in bytes_: a u32 count, then for each attribute as written the
  // offset and size of its name and of its value in bytes_ (four u32).
  static constexpr std::size_t kListHeader = 4;
  static constexpr std::size_t kListEntry = 16;
  AttributeViews ReadAttributes(std::uint32_t at) const;
  // Writes a tag's attribute list at `list` (the end of bytes_), placing each text
  // with `place`; false when one could not be placed (kNone).
  template <class Place>
  bool WriteList(std::uint32_t list, const AttributeViews& attributes, const Place& place);

  std::uint32_t Store(std::string_view bytes);
  // Where `name` is kept: its place in the attached source, or a copy. Compared as
  // addresses: a view lies either inside the source or wholly outside it.
  std::uint32_t StoreName(std::string_view name) {
    const std::uint32_t place = SourcePlace(name);
    return place != kNone ? place : Store(name);
  }
  // The place of `text` in the copy of the attached source, or kNone.
  std::uint32_t SourcePlace(std::string_view text) const {
    // Below the source, the difference wraps around to a large value.
    const std::uintptr_t d = reinterpret_cast<std::uintptr_t>(text.data()) - reinterpret_cast<std::uintptr_t>(source_.data());
    return d < source_.size() ? sourceOffset_ + static_cast<std::uint32_t>(d) : kNone;
  }
  [[gnu::always_inline]] void Append(std::uint32_t name, std::uint32_t nameSize, std::uint32_t attributes,
                                     std::uint32_t lineAndType) {
    if (records_.size() < records_.capacity() && built_.empty()) [[likely]] {
      // Field by field: a record put together on the stack and copied whole is read
      // back with one wide load from four narrow stores, which stalls every append.
      Record* record = records_.Extend(1);
      record->name = name;
      record->nameSize = nameSize;
      record->attributes = attributes;
      record->lineAndType = lineAndType;
    } else {
      AppendSlow({name, nameSize, attributes, lineAndType});
    }
  }
  void AppendSlow(const Record& record);
  void KeepUp();
  void AddBuilt(int type, int line, std::string_view name);
  const ScriptBlockPtr* Built(std::size_t index) const;
  void Build(std::size_t index) const;

  std::shared_ptr<Pool> pool_;
  Pod<Record> records_;
  Bytes bytes_;
  std::string_view source_;         // the attached source
  std::uint32_t sourceOffset_ = 0;  // where its copy starts in bytes_
  // Built blocks by index; sized on the first build. Blocks are built into chunks of
  // kChunk that share one allocation and one owner count.
  static constexpr std::size_t kChunk = 64;
  mutable std::vector<ScriptBlockPtr> built_;
  mutable std::vector<std::shared_ptr<CScriptBlock[]>> chunks_;
};

}  // namespace virelle
