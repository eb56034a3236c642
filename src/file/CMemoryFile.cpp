/*
 * Serves Read, Seek and Tell from an owned string with a 64-bit position. The object starts open;
 * once closed, it stays closed because Open always fails.
 */
#include "file/CMemoryFile.h"

#include <algorithm>
#include <cstring>

namespace virelle {

CMemoryFile::CMemoryFile(std::string bytes, std::string name) : bytes_(std::move(bytes)) { name_ = std::move(name); }

std::unique_ptr<CFile> CMemoryFile::Clone(bool withState) const {
  auto copy = std::make_unique<CMemoryFile>(bytes_, name_);
  if (withState) {
    copy->position_ = position_;
  } else {
    // A stateless clone copies the bytes but starts closed, and since Open fails it can never be
    // read.
    copy->open_ = false;
  }
  return copy;
}

bool CMemoryFile::Open(const std::string&) { return true; }

std::uint32_t CMemoryFile::Read(void* buffer, std::uint32_t count) {
  if (!open_ || position_ >= static_cast<std::int64_t>(bytes_.size())) return 0;
  auto n = static_cast<std::uint32_t>(std::min<std::int64_t>(count, bytes_.size() - position_));
  std::memcpy(buffer, bytes_.data() + position_, n);
  position_ += n;
  return n;
}

int CMemoryFile::Seek(std::int32_t offset, int origin) {
  if (!open_) return -1;
  std::int64_t base = origin == 1 ? position_ : origin == 2 ? static_cast<std::int64_t>(bytes_.size()) : 0;
  // Seeking past the end is allowed; Read then returns 0.
  if (base + offset < 0) return -1;
  position_ = base + offset;
  return 0;
}

std::int32_t CMemoryFile::Tell() {
  if (!open_ || position_ > INT32_MAX) return -1;
  return static_cast<std::int32_t>(position_);
}

std::int32_t CMemoryFile::GetSize() {
  // Sizes above INT32_MAX are reported as INT32_MAX.
  return open_ ? static_cast<std::int32_t>(std::min<std::size_t>(bytes_.size(), INT32_MAX)) : -1;
}

int CMemoryFile::Close() {
  if (!open_) return -1;
  open_ = false;
  return 0;
}

}  // namespace virelle
