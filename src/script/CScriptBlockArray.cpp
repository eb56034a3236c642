/*
 * Holds script blocks compactly. Each block is a small record whose name and attribute list are
 * offsets into one byte buffer, and a CScriptBlock is built only when operator[] asks for it.
 * Blocks added as ready objects, or too large for 32-bit offsets, are kept built in built_, which
 * takes precedence over the record at the same index. Texts that are views of the attached source
 * are stored as offsets into its copy, so AttachSource must come before the Adds it is meant to
 * serve. A shared pool passes large record and byte storage from arrays that are done with it to
 * new ones.
 */
#include "script/CScriptBlockArray.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace virelle {

namespace {
template <class T>
std::size_t StorageBytes(const T& storage) {
  return storage.capacity() * sizeof(typename T::value_type);
}
}  // namespace

struct CScriptBlockArray::Pool {
  // Storage below this many bytes is not worth keeping; at most kLimit bytes are idle.
  static constexpr std::size_t kMinimum = std::size_t{1} << 18;
  static constexpr std::size_t kLimit = std::size_t{64} << 20;

  std::mutex mutex;
  std::vector<Pod<Record>> records;
  std::vector<Bytes> bytes;
  std::size_t idle = 0;

  template <class T>
  void Give(std::vector<T>& shelf, T& storage) {
    const std::size_t size = StorageBytes(storage);
    // Storage that is too small, or that would go over the limit, stays with the array and is
    // freed along with it.
    if (size < kMinimum) return;
    std::lock_guard<std::mutex> lock(mutex);
    if (idle + size > kLimit) return;
    // Cleared before it is shelved, so a taker starts empty with the full capacity.
    storage.clear();
    idle += size;
    shelf.push_back(std::move(storage));
  }

  // The largest storage kept, if there is any.
  template <class T>
  void Take(std::vector<T>& shelf, T& storage) {
    std::lock_guard<std::mutex> lock(mutex);
    if (shelf.empty()) return;
    auto largest = std::max_element(shelf.begin(), shelf.end(),
                                    [](const T& a, const T& b) { return StorageBytes(a) < StorageBytes(b); });
    idle -= StorageBytes(*largest);
    // Replaces `storage`, so callers pass only storage that holds nothing yet.
    storage = std::move(*largest);
    shelf.erase(largest);
  }
};

template <class T>
CScriptBlockArray::Pod<T>& CScriptBlockArray::Pod<T>::operator=(const Pod& other) {
  // Copies with memcpy, so T must be trivially copyable. reserve only grows, so the existing
  // capacity is kept.
  if (this == &other) return *this;
  clear();
  if (other.size_ == 0) return *this;
  reserve(other.size_);
  std::memcpy(data_.get(), other.data_.get(), other.size_ * sizeof(T));
  size_ = other.size_;
  return *this;
}

template <class T>
CScriptBlockArray::Pod<T>& CScriptBlockArray::Pod<T>::operator=(Pod&& other) noexcept {
  if (this != &other) {
    data_ = std::move(other.data_);
    // The source is left with no buffer and zero size and capacity.
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

template <class T>
void CScriptBlockArray::Pod<T>::reserve(std::size_t n) {
  if (n <= capacity_) return;
  // New storage is left uninitialized; only the first size_ elements are copied over.
  auto grown = std::make_unique_for_overwrite<T[]>(n);
  if (size_ != 0) std::memcpy(grown.get(), data_.get(), size_ * sizeof(T));
  data_ = std::move(grown);
  capacity_ = n;
}

// Explicit instantiations, because the member definitions exist only in this file.
template class CScriptBlockArray::Pod<char>;
template class CScriptBlockArray::Pod<CScriptBlockArray::Record>;

const std::shared_ptr<CScriptBlockArray::Pool>& CScriptBlockArray::SharedPool() {
  // Every array holds the pool, so it outlives the last of them.
  static const std::shared_ptr<Pool> pool = std::make_shared<Pool>();
  return pool;
}

CScriptBlockArray::CScriptBlockArray() : pool_(SharedPool()) {}
CScriptBlockArray::~CScriptBlockArray() { Recycle(); }
CScriptBlockArray::CScriptBlockArray(const CScriptBlockArray&) = default;
CScriptBlockArray& CScriptBlockArray::operator=(const CScriptBlockArray&) = default;
// A moved-from array has a null pool_, so Recycle skips it and reserve fetches the pool again
// before use.
CScriptBlockArray::CScriptBlockArray(CScriptBlockArray&&) noexcept = default;

CScriptBlockArray& CScriptBlockArray::operator=(CScriptBlockArray&& other) noexcept {
  if (this != &other) {
    // This array's storage goes to the pool before the other array's storage replaces it.
    Recycle();
    pool_ = std::move(other.pool_);
    records_ = std::move(other.records_);
    bytes_ = std::move(other.bytes_);
    built_ = std::move(other.built_);
    chunks_ = std::move(other.chunks_);
    // Exchanged, so the moved-from array no longer maps views of that source.
    source_ = std::exchange(other.source_, {});
    sourceOffset_ = other.sourceOffset_;
  }
  return *this;
}

void CScriptBlockArray::Recycle() {
  if (!pool_) return;
  pool_->Give(pool_->records, records_);
  pool_->Give(pool_->bytes, bytes_);
}

// Every block is kept built; the records only hold placeholders.
CScriptBlockArray::CScriptBlockArray(const ScriptBlockList& blocks) : CScriptBlockArray() {
  records_.reserve(blocks.size());
  for (const ScriptBlockPtr& block : blocks) push_back(block);
}

void CScriptBlockArray::clear() {
  records_.clear();
  bytes_.clear();
  source_ = {};
  built_.clear();
  chunks_.clear();
}

void CScriptBlockArray::reserve(std::size_t blocks, std::size_t bytes) {
  if (!pool_) pool_ = SharedPool();
  // Only storage that holds nothing yet is swapped for a kept one.
  if (records_.capacity() == 0 && blocks * sizeof(Record) >= Pool::kMinimum) pool_->Take(pool_->records, records_);
  // Byte storage is swapped only while empty, and an array already holding at least the minimum
  // keeps its own.
  if (bytes_.size() == 0 && bytes_.capacity() < Pool::kMinimum && bytes >= Pool::kMinimum)
    pool_->Take(pool_->bytes, bytes_);
  records_.reserve(blocks);
  bytes_.reserve(bytes);
}

std::uint32_t CScriptBlockArray::Store(std::string_view bytes) {
  // Offsets are 32-bit; a script too large for them keeps its blocks built instead.
  if (bytes_.size() + bytes.size() >= kNone) return kNone;
  const auto offset = static_cast<std::uint32_t>(bytes_.size());
  if (!bytes.empty()) std::memcpy(bytes_.Extend(bytes.size()), bytes.data(), bytes.size());
  return offset;
}

void CScriptBlockArray::AttachSource(std::string_view source) {
  // Cleared first, so an empty or unstorable source leaves nothing attached and every text is
  // copied.
  source_ = {};
  if (source.empty()) return;
  const std::uint32_t offset = Store(source);
  if (offset == kNone) return;
  source_ = source;
  // Where the copy of the source begins, used to map views of it to offsets.
  sourceOffset_ = offset;
}

void CScriptBlockArray::AppendSlow(const Record& record) {
  records_.push_back(record);
  // Once blocks have been built, the built list keeps up, so that it is never
  // resized under a reference handed out by operator[].
  if (!built_.empty() && built_.size() < records_.size()) KeepUp();
}

void CScriptBlockArray::KeepUp() {
  // Sized to the records' capacity rather than their size, so later appends resize only after
  // records_ itself grows. The extra chunk covers a partly filled last one.
  built_.resize(records_.capacity());
  chunks_.resize(records_.capacity() / kChunk + 1);
}

void CScriptBlockArray::AddBuilt(int type, int line, std::string_view name) {
  push_back(std::make_shared<CScriptBlock>(type, line, std::string(name)));
}

void CScriptBlockArray::Add(int type, int line, std::string_view name, const AttributeViews& attributes) {
  if (attributes.empty()) {
    Add(type, line, name);
    return;
  }
  // Checked before writing, so the list, and every offset in it, stays below kNone.
  const std::size_t listSize = kListHeader + kListEntry * attributes.size();
  if (Fits(type, line) && listSize < kNone - bytes_.size()) {
    const auto list = static_cast<std::uint32_t>(bytes_.size());
    // Mostly every text is a view of the attached source; when one is not, the list
    // is taken back and written again with copies of the texts outside it.
    const auto inSource = [this](std::string_view text) { return SourcePlace(text); };
    const auto stored = [this](std::string_view text) { return StoreName(text); };
    std::uint32_t offset = SourcePlace(name);
    if (offset != kNone && WriteList(list, attributes, inSource)) {
      Append(offset, static_cast<std::uint32_t>(name.size()), list, LineAndType(line, type));
      return;
    }
    // Drops the half-written list; the second try stores the name first and the list after it.
    bytes_.Truncate(list);
    offset = StoreName(name);
    const auto copyList = static_cast<std::uint32_t>(bytes_.size());
    if (offset != kNone && WriteList(copyList, attributes, stored)) {
      Append(offset, static_cast<std::uint32_t>(name.size()), copyList, LineAndType(line, type));
      return;
    }
    // Truncating to the first list's start also drops the name copied on the second try.
    bytes_.Truncate(list);
  }
  // Beyond what offsets reach (or a line a record cannot hold): kept built.
  AttributeViews sorted = attributes;
  // Sorted now because CAttributeMap's list constructor takes a normalized list, while records
  // keep reading order and are sorted when read.
  NormalizeAttributeViews(sorted);
  push_back(std::make_shared<CScriptBlock>(type, line, std::string(name), CAttributeMap(sorted)));
}

template <class Place>
bool CScriptBlockArray::WriteList(std::uint32_t list, const AttributeViews& attributes, const Place& place) {
  // Room for the header and every entry is made before any of them is written.
  bytes_.Extend(kListHeader + kListEntry * attributes.size());
  const auto count = static_cast<std::uint32_t>(attributes.size());
  std::memcpy(bytes_.data() + list, &count, sizeof count);
  std::size_t at = list + kListHeader;
  bool placed = true;
  for (const AttributeView& a : attributes) {
    const std::uint32_t entry[4] = {place(a.name), static_cast<std::uint32_t>(a.name.size()), place(a.value),
                                    static_cast<std::uint32_t>(a.value.size())};
    // Bitwise & keeps every entry being written; when a placement fails, the caller truncates the
    // whole list.
    placed &= (entry[0] != kNone) & (entry[2] != kNone);
    // Through the offset: placing a text may have copied it and moved the buffer.
    std::memcpy(bytes_.data() + at, entry, sizeof entry);
    at += kListEntry;
  }
  return placed;
}

// The views point into bytes_ and last only until it grows, so Build copies them into strings at
// once. Normalizing sorts them and keeps the last of equal names.
AttributeViews CScriptBlockArray::ReadAttributes(std::uint32_t at) const {
  const char* p = bytes_.data() + at;
  std::uint32_t count = 0;
  std::memcpy(&count, p, sizeof count);
  AttributeViews views(count);
  p += kListHeader;
  for (AttributeView& view : views) {
    std::uint32_t entry[4];
    std::memcpy(entry, p, sizeof entry);
    p += kListEntry;
    view = {std::string_view(bytes_.data() + entry[0], entry[1]), std::string_view(bytes_.data() + entry[2], entry[3])};
  }
  NormalizeAttributeViews(views);
  return views;
}

void CScriptBlockArray::push_back(ScriptBlockPtr block) {
  if (!block) block = std::make_shared<CScriptBlock>();
  const std::size_t index = records_.size();
  // A placeholder record with no list; built_ at the same index holds the real block and wins in
  // every accessor.
  records_.push_back({0, 0, kNone, 0});
  if (built_.size() < records_.size()) KeepUp();
  built_[index] = std::move(block);
}

const ScriptBlockPtr* CScriptBlockArray::Built(std::size_t index) const {
  // Null for an index past built_ or for a slot never built.
  return index < built_.size() && built_[index] ? &built_[index] : nullptr;
}

void CScriptBlockArray::Build(std::size_t index) const {
  std::shared_ptr<CScriptBlock[]>& chunk = chunks_[index / kChunk];
  // A chunk of kChunk blocks is allocated on the first use of any index in it.
  if (!chunk) chunk = std::make_shared<CScriptBlock[]>(kChunk);
  CScriptBlock& block = chunk[index % kChunk];
  const Record& record = records_[index];
  block.type = record.Type();
  block.line = record.Line();
  block.name.assign(bytes_.data() + record.name, record.nameSize);
  if (record.attributes != kNone) block.attributes = CAttributeMap(ReadAttributes(record.attributes));
  // The pointer shares ownership of the whole chunk, so the block lives while any pointer handed
  // out to it does, even after the array is cleared.
  built_[index] = ScriptBlockPtr(chunk, &block);
}

const ScriptBlockPtr& CScriptBlockArray::operator[](std::size_t index) const {
  // No bounds check here; at() adds one.
  if (const ScriptBlockPtr* built = Built(index)) return *built;
  // On the first build, built_ and chunks_ are sized from the records' capacity; after that,
  // AppendSlow keeps them in step.
  if (built_.empty()) built_.resize(records_.capacity());
  if (chunks_.empty()) chunks_.resize(records_.capacity() / kChunk + 1);
  Build(index);
  return built_[index];
}

const ScriptBlockPtr& CScriptBlockArray::at(std::size_t index) const {
  if (index >= size()) throw std::out_of_range("CScriptBlockArray::at");
  return (*this)[index];
}

int CScriptBlockArray::TypeAt(std::size_t index) const {
  // Reads the record without building it. A built block comes first, because push_back's
  // placeholder record carries no data.
  if (const ScriptBlockPtr* built = Built(index)) return (*built)->type;
  return records_[index].Type();
}

int CScriptBlockArray::LineAt(std::size_t index) const {
  if (const ScriptBlockPtr* built = Built(index)) return (*built)->line;
  return records_[index].Line();
}

std::string_view CScriptBlockArray::NameAt(std::size_t index) const {
  if (const ScriptBlockPtr* built = Built(index)) return (*built)->name;
  const Record& record = records_[index];
  // The view points into bytes_ and lasts until it grows.
  return std::string_view(bytes_.data() + record.name, record.nameSize);
}

// Copies the pointer for each element the iterators yield.
ScriptBlockList CScriptBlockArray::ToList() const { return ScriptBlockList(begin(), end()); }

}  // namespace virelle
