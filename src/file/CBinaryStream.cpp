/*
 * Collects written bytes in a list of heap chunks. Flatten then copies them into one owned read
 * block, or SetData points the read block at caller memory, and Read walks that block from the
 * position. Writes and reads share position_: writes advance it along with length_, and Flatten
 * leaves it where it is, so a reader sets it before reading. Append moves whole chunks between
 * streams without copying bytes.
 */
#include "file/CBinaryStream.h"

#include <algorithm>
#include <cstring>

namespace virelle {

CBinaryStream::CMemoryInfo::CMemoryInfo(std::uint32_t n)
    : size(n), data(n ? new std::uint8_t[n] : nullptr), owned(true) {}

CBinaryStream::CMemoryInfo::CMemoryInfo(const std::uint8_t* d, std::uint32_t n)
    : size(n), data(const_cast<std::uint8_t*>(d)), owned(false) {}

CBinaryStream::CMemoryInfo::CMemoryInfo(const CMemoryInfo& other)
    : size(other.size), data(other.data), owned(false) {}

CBinaryStream::CMemoryInfo::~CMemoryInfo() {
  if (owned) delete[] data;
}

void CBinaryStream::Write(const void* data, std::uint32_t count) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (count > 0) {
    if (free_ == 0) {
      // A new chunk doubles the last one's used bytes, and is at least the rest of this write and
      // at least 1024: a 10-byte first write gets 1024, and the next chunk after a full one gets
      // 2048.
      std::uint32_t capacity = chunks_.empty() ? 0 : used_ * 2;
      capacity = std::max(capacity, count);
      capacity = std::max<std::uint32_t>(capacity, 1024);
      chunks_.push_back(std::make_shared<CMemoryInfo>(capacity));
      used_ = 0;
      free_ = capacity;
    }
    std::uint32_t n = std::min(count, free_);
    std::memcpy(chunks_.back()->data + used_, bytes, n);
    used_ += n;
    free_ -= n;
    bytes += n;
    count -= n;
    position_ += n;
    length_ += n;
  }
}

void CBinaryStream::CutLastChunk() {
  // Shrinks the last chunk's size to its used bytes so Flatten copies no unwritten tail; free_ at
  // 0 forces the next Write into a new chunk.
  if (!chunks_.empty()) chunks_.back()->size = used_;
  free_ = 0;
}

void CBinaryStream::Append(CBinaryStream& other, bool front) {
  if (chunks_.empty() || other.chunks_.empty()) return;
  CutLastChunk();
  other.CutLastChunk();
  if (front) {
    chunks_.splice(chunks_.begin(), other.chunks_);
  } else {
    used_ = other.used_;
    chunks_.splice(chunks_.end(), other.chunks_);
  }
  position_ += other.length_;
  length_ += other.length_;
  other.Clear();
}

const CBinaryStream::CMemoryInfo* CBinaryStream::Flatten() {
  CutLastChunk();
  readBlock_.reset();
  if (length_ == 0) return nullptr;
  // Sized from length_, which equals the sum of all chunk sizes once the last chunk has been cut.
  readBlock_ = std::make_unique<CMemoryInfo>(length_);
  std::uint8_t* out = readBlock_->data;
  for (const auto& chunk : chunks_) {
    std::memcpy(out, chunk->data, chunk->size);
    out += chunk->size;
  }
  return readBlock_.get();
}

void CBinaryStream::SetData(const void* data, std::uint32_t count) {
  Clear();
  readBlock_ = std::make_unique<CMemoryInfo>(static_cast<const std::uint8_t*>(data), count);
}

std::uint32_t CBinaryStream::GetRemaining() const {
  if (!readBlock_ || position_ >= readBlock_->size) return 0;
  return readBlock_->size - position_;
}

void CBinaryStream::Read(void* destination, std::uint32_t count) {
  if (count == 0 || GetRemaining() < count) return;
  std::memcpy(destination, readBlock_->data + position_, count);
  position_ += count;
}

void CBinaryStream::Clear() {
  chunks_.clear();
  readBlock_.reset();
  position_ = used_ = free_ = length_ = 0;
}

}  // namespace virelle
