/*
 * Implements the loose-file CFile over a stdio stream held in a shared CStream, so clones read
 * through the same FILE and only the last holder closes it. ReadRest pulls the rest of an open
 * file into a buffer that grows only with the bytes that arrive. CFileBytes::MapRest maps the
 * bytes that GetPhysicalRest locates and falls back to ReadRest. Derived file classes reuse
 * OpenLoose, CopyStateTo and Close for their own streams.
 */
#include "file/CFile.h"

#include <algorithm>

#include "file/OsFileSystem.h"

namespace virelle {

CFile::CStream::~CStream() {
  if (file) std::fclose(file);
}

CFile::~CFile() { CFile::Close(); }

std::unique_ptr<CFile> CFile::Clone(bool withState) const {
  auto copy = std::make_unique<CFile>();
  if (withState) CopyStateTo(*copy);
  return copy;
}

void CFile::CopyStateTo(CFile& other) const {
  other.stream_ = stream_;
  other.name_ = name_;
}

bool CFile::OpenLoose(const std::string& name) {
  if (stream_) Close();
  std::FILE* file = OsOpenForRead(name);
  if (!file) return true;
  stream_ = std::make_shared<CStream>(file);
  name_ = name;
  return false;
}

bool CFile::Open(const std::string& name) { return OpenLoose(name); }

std::uint32_t CFile::Read(void* buffer, std::uint32_t count) {
  if (!stream_ || count == 0) return 0;
  return static_cast<std::uint32_t>(std::fread(buffer, 1, count, stream_->file));
}

int CFile::Seek(std::int32_t offset, int origin) {
  if (!stream_) return -1;
  int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
  return std::fseek(stream_->file, offset, whence) == 0 ? 0 : -1;
}

std::int32_t CFile::Tell() {
  if (!stream_) return -1;
  long position = std::ftell(stream_->file);
  if (position < 0 || position > INT32_MAX) return -1;
  return static_cast<std::int32_t>(position);
}

std::int32_t CFile::GetSize() {
  // Tell fails first when nothing is open, so stream_ is never dereferenced without a stream; the
  // position is restored after measuring.
  std::int32_t position = CFile::Tell();
  if (position < 0) return -1;
  if (std::fseek(stream_->file, 0, SEEK_END) != 0) return -1;
  long size = std::ftell(stream_->file);
  std::fseek(stream_->file, position, SEEK_SET);
  return size < 0 || size > INT32_MAX ? -1 : static_cast<std::int32_t>(size);
}

int CFile::Close() {
  if (!stream_) return -1;
  int result = 0;
  // Only the last holder closes the FILE; clearing file keeps ~CStream from closing it a second
  // time, while other holders keep reading.
  if (stream_.use_count() == 1) {
    result = std::fclose(stream_->file);
    stream_->file = nullptr;
  }
  stream_.reset();
  name_.clear();
  return result;
}

namespace {

template <class Buffer>
std::size_t ReadRestInto(CFile& file, Buffer& out) {
  out.clear();
  const std::int32_t size = file.GetSize();
  const std::int32_t here = file.Tell();
  if (size <= 0 || here < 0 || here >= size) return 0;
  const auto declared = static_cast<std::size_t>(size - here);
  // Start small and double: each step asks only for as much again as has arrived.
  std::size_t step = std::min<std::size_t>(declared, std::size_t{64} << 10);
  while (out.size() < declared) {
    const std::size_t want = std::min(step, declared - out.size());
    const std::size_t old = out.size();
    out.resize(old + want);
    const std::uint32_t got = file.Read(out.data() + old, static_cast<std::uint32_t>(want));
    out.resize(old + got);
    if (got < want) break;
    step = out.size();
  }
  return out.size();
}

}  // namespace

std::size_t ReadRest(CFile& file, std::string& out) { return ReadRestInto(file, out); }

bool CFile::GetPhysicalRest(std::int64_t& offset, std::int64_t& size) {
  const std::int32_t here = Tell();
  const std::int32_t total = GetSize();
  // Fails when nothing is open or the position lies past the end.
  if (!stream_ || here < 0 || total < here) return false;
  offset = here;
  size = total - here;
  return true;
}

CFileBytes::CFileBytes(std::vector<std::uint8_t> bytes)
    : read_(std::move(bytes)), data_(read_.data()), size_(read_.size()) {}

CFileBytes::~CFileBytes() {
  if (mapping_) {
    // Rebuilds the mapping from the fields MapRest stored, to release it.
    OsMapping mapping{data_, size_, mapping_, mappedLength_};
    OsUnmap(mapping);
  }
}

std::shared_ptr<const CFileBytes> CFileBytes::MapRest(CFile& file) {
  std::int64_t offset = 0, size = 0;
  OsMapping mapping;
  // Maps only when the rest lies in the stream and is not empty; otherwise, or when the mapping
  // fails, the bytes are read instead.
  if (file.GetPhysicalRest(offset, size) && size > 0 &&
      !OsMapRange(file.Stream(), offset, static_cast<std::size_t>(size), mapping)) {
    std::shared_ptr<CFileBytes> bytes(new CFileBytes());
    bytes->mapping_ = mapping.base;
    bytes->mappedLength_ = mapping.length;
    bytes->data_ = mapping.data;
    bytes->size_ = mapping.size;
    return bytes;
  }
  std::vector<std::uint8_t> read;
  // Nothing read, whether at end of file or on error, yields null rather than an empty object.
  if (ReadRest(file, read) == 0) return nullptr;
  return std::make_shared<CFileBytes>(std::move(read));
}
std::size_t ReadRest(CFile& file, std::vector<std::uint8_t>& out) { return ReadRestInto(file, out); }

std::unique_ptr<CFile> CFileFactory::Create() const { return std::make_unique<CFile>(); }

}  // namespace virelle
