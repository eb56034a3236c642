#include "file/CArchiveRegistry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "file/PackFormat.h"
#include "file/OsFileSystem.h"
#include "file/PackIndex.h"

namespace virelle {

std::unique_ptr<CArchiveRegistry> CArchiveRegistry::instance_;

namespace {

std::string& MainArchivePath() {
  static std::string path = "root.pfs";
  return path;
}

std::uint32_t ReadU32(CFile& file) {
  std::uint32_t value = 0;
  if (file.Read(&value, 4) != 4) return 0;
  return value;
}

// Finds the archive start: 0, or the value an executable carries for an appended
// archive ("MZ": header field 28, or the last 4 bytes when that is 0; ELF: the last
// 4 bytes). Leaves the file at the start with `signature` read from there.
bool LocateArchive(CFile& file, std::int64_t fileSize, std::uint32_t& start, char (&signature)[4]) {
  start = 0;
  std::memset(signature, 0, sizeof signature);
  file.Read(signature, kPackSignatureSize);
  const bool mz = signature[0] == 'M' && signature[1] == 'Z';
  const bool elf = std::memcmp(signature, "\x7f" "EL", 3) == 0;
  if (!mz && !elf) return false;
  if (mz) {
    file.Seek(kExecutableStartField, 0);
    start = ReadU32(file);
  }
  if (start == 0) {
    if (fileSize < 4) return true;
    file.Seek(-4, 2);
    start = ReadU32(file);
  }
  if (start >= fileSize || start > INT32_MAX || file.Seek(static_cast<std::int32_t>(start), 0) != 0) return true;
  std::memset(signature, 0, sizeof signature);
  file.Read(signature, kPackSignatureSize);
  return false;
}

// Reads up to `count` bytes, never more than the file still holds.
std::shared_ptr<std::string> ReadBlock(CFile& file, std::int64_t fileSize, std::uint64_t count) {
  std::int64_t here = file.Tell();
  std::uint64_t left = here < 0 || here > fileSize ? 0 : static_cast<std::uint64_t>(fileSize - here);
  auto block = std::make_shared<std::string>(static_cast<std::size_t>(std::min(count, left)), '\0');
  if (!block->empty()) block->resize(file.Read(block->data(), static_cast<std::uint32_t>(block->size())));
  return block;
}

}  // namespace

bool ReadPackArchive(CFile& file, const std::string* archiveName, CArchiveRegistry::CArchive& archive) {
  const std::int64_t fileSize = file.GetSize();
  if (fileSize < 0) return true;
  file.Seek(0, 0);
  std::uint32_t start = 0;
  char signature[4];
  if (LocateArchive(file, fileSize, start, signature)) return true;
  const EPackFormat format = PackFormatFromSignature(std::string_view(signature, kPackSignatureSize));
  if (format == PACK_UNKNOWN) return true;

  auto& entries = archive.entries;
  // An entry whose bytes do not all lie in this file is dropped: its size would
  // otherwise size the buffers of whoever opens it.
  const auto inside = [fileSize](std::int64_t physical, std::int32_t size) {
    return physical >= 0 && size >= 0 && physical + size <= fileSize;
  };
  if (format == PACK_PF0) {
    const std::uint32_t count = ReadU32(file);
    if (count == 0) return true;
    auto records = ReadBlock(file, fileSize, std::uint64_t{count} * kPf0RecordSize);
    archive.storage.push_back(records);
    entries.Reserve(records->size() / kPf0RecordSize);
    std::uint32_t read = ReadPackFixedRecords(*records, count, [&](std::string_view name, std::int32_t offset,
                                                                   std::int32_t size) {
      const std::int64_t physical = std::int64_t{static_cast<std::uint32_t>(offset)} + start;
      if (inside(physical, size)) entries.Append(name, {archiveName, static_cast<std::int32_t>(physical), size});
    });
    entries.Index(true);
    return read != count;
  }

  const std::uint32_t length = ReadU32(file);
  auto index = ReadBlock(file, fileSize, length);
  if (format == PACK_PF3) ScramblePackIndex(reinterpret_cast<std::uint8_t*>(index->data()), index->size());
  archive.storage.push_back(index);
  entries.Reserve(index->size() / 24);  // an entry takes 12 index bytes at least, in practice more
  ReadPackRecordIndex(*index, format != PACK_PF1, [&](std::string_view name, std::int32_t offset, std::int32_t size) {
    if (inside(offset, size)) entries.Append(name, {archiveName, offset, size});
  });
  entries.Index(false);
  return false;
}

CArchiveRegistry& CArchiveRegistry::GetInstance() {
  if (!instance_) instance_ = std::make_unique<CArchiveRegistry>();
  return *instance_;
}

void CArchiveRegistry::DeleteInstance() { instance_.reset(); }

const CArchiveRegistry::CArchive* CArchiveRegistry::Find(const std::string& archive) const {
  auto it = archives_.find(archive);
  return it == archives_.end() ? nullptr : &it->second;
}

const CPackFile::CPackedFile* CArchiveRegistry::FindEntry(const std::string& archive, std::string_view name) const {
  const CArchive* found = Find(archive);
  if (!found) return nullptr;
  return found->entries.Find(name);
}

std::shared_ptr<CFile::CStream> CArchiveRegistry::GetArchiveStream(const std::string* archiveFile) {
  if (!archiveFile) return nullptr;
  std::shared_ptr<CFile::CStream>& stream = streams_[archiveFile];
  if (!stream) {
    std::FILE* file = OsOpenForRead(*archiveFile);
    if (!file) return nullptr;
    stream = std::make_shared<CFile::CStream>(file);
  }
  return stream;
}

bool CArchiveRegistry::Mount(const std::string& archive, bool single) {
  if (archives_.count(archive)) return false;
  CFile file;
  if (file.Open(archive)) return true;
  auto [it, inserted] = archives_.try_emplace(archive);
  // References to registry elements stay valid while more archives are added.
  CArchive& whole = it->second;
  if (ReadPackArchive(file, &it->first, whole)) return true;
  file.Close();
  if (single) return false;

  // Parts "<archive>.000" to ".999", in ascending order; only those that exist are
  // tried (the others would fail to open), so gaps are allowed.
  char part[16];
  for (int k : OsFindNumberedSiblings(archive)) {
    if (k < 0 || k > 999) continue;
    std::snprintf(part, sizeof part, ".%03d", k);
    const std::string partName = archive + part;
    if (Mount(partName, true)) continue;
    const CArchive& mounted = archives_.find(partName)->second;
    mounted.entries.ForEach([&](std::string_view name, const CPackFile::CPackedFile& entry) {
      whole.entries.Append(name, entry);
    });
    whole.entries.Index(true);
    whole.storage.insert(whole.storage.end(), mounted.storage.begin(), mounted.storage.end());
  }
  return false;
}

void SetMainArchivePath(std::string path) { MainArchivePath() = std::move(path); }

const std::string& GetMainArchivePath() { return MainArchivePath(); }

}  // namespace virelle
