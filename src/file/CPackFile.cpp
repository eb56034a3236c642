/*
 * Opens a name as a loose file first, and otherwise as an entry of a mounted pack archive, which
 * is then read through the archive's shared stream as if it were a file of its own. An entry is
 * the window [entryStart_, entryStart_ + entrySize_) of the archive file. physical_ is the
 * absolute position: Seek moves it, and Read applies it to the stream. Lookup tries the main
 * archive, then archives named by a prefix of the path, first among those already registered and
 * only then by mounting them.
 */
#include "file/CPackFile.h"

#include <cstdio>

#include "file/CArchiveRegistry.h"
#include "file/PathName.h"
#include "system/Charset.h"

namespace virelle {

void CPackFile::CopyPackStateTo(CPackFile& other) const {
  CopyStateTo(other);
  other.entryStart_ = entryStart_;
  other.entrySize_ = entrySize_;
  other.physical_ = physical_;
}

std::unique_ptr<CFile> CPackFile::Clone(bool withState) const {
  auto copy = std::make_unique<CPackFile>();
  if (withState) CopyPackStateTo(*copy);
  return copy;
}

bool CPackFile::Open(const std::string& requested) {
  const int charset = GetPathCharset();
  const std::string name = NormalisePath(requested, charset);
  // A loose file is treated as an entry starting at 0 of its own stream, so Tell, Read and Seek
  // below work unchanged.
  if (!OpenLoose(name)) {
    entryStart_ = 0;
    entrySize_ = CFile::GetSize();
    physical_ = 0;
    return false;
  }
  CArchiveRegistry& registry = CArchiveRegistry::GetInstance();
  const std::string& main = GetMainArchivePath();
  // Mount returns false both when the archive is mounted now and when it was already registered.
  if (!registry.Mount(main, false)) {
    if (const CPackedFile* entry = registry.FindEntry(main, name)) return OpenEntry(name, *entry);
  }
  // Both calls return true on failure, so prefix archives are mounted only when no registered one
  // holds the name.
  return FindInPrefixArchives(name, false) && FindInPrefixArchives(name, true);
}

// Tries every prefix before a separator as an archive ("a\\b\\c": "a" with "b\\c",
// then "a\\b" with "c"), also with ".pfs" added. Separators are found character by
// character, so a Shift_JIS trail byte equal to "\\" does not split a name.
bool CPackFile::FindInPrefixArchives(const std::string& name, bool mount) {
  CArchiveRegistry& registry = CArchiveRegistry::GetInstance();
  const int charset = GetPathCharset();
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t n = CharLengthAt(name, i, charset);
    if (n == 1 && name[i] == '\\') {
      const std::string prefix = name.substr(0, i);
      const std::string_view rest = std::string_view(name).substr(i + 1);
      for (const std::string& archive : {prefix, prefix + ".pfs"}) {
        // With mount false, only archives already registered count, so this pass opens no files.
        bool present = mount ? !registry.Mount(archive, false) : registry.Find(archive) != nullptr;
        if (!present) continue;
        if (const CPackedFile* entry = registry.FindEntry(archive, rest)) return OpenEntry(name, *entry);
        break;  // the first archive found is the candidate for this prefix
      }
    }
    i += n;
  }
  return true;
}

bool CPackFile::OpenEntry(const std::string& name, const CPackedFile& entry) {
  if (IsOpen()) Close();
  std::shared_ptr<CStream> stream = CArchiveRegistry::GetInstance().GetArchiveStream(entry.archiveFile);
  if (!stream) return true;
  stream_ = std::move(stream);
  name_ = name;
  entryStart_ = entry.offset;
  entrySize_ = entry.size;
  // Reading starts at the entry's first byte; the shared stream itself is positioned only by Read.
  physical_ = entry.offset;
  return false;
}

std::int32_t CPackFile::Tell() {
  if (!IsOpen()) return -1;
  const std::int64_t physical = physical_;
  // A physical position outside the entry, which Seek from the start or the end can set, makes
  // Tell return -1 and Read return 0.
  if (physical < 0 || physical < entryStart_) return -1;
  const std::int64_t relative = physical - entryStart_;
  return relative > entrySize_ ? -1 : static_cast<std::int32_t>(relative);
}

std::uint32_t CPackFile::Read(void* buffer, std::uint32_t count) {
  const std::int32_t position = Tell();
  if (position < 0) return 0;  // outside the entry: nothing of it can be read
  const auto left = static_cast<std::uint32_t>(entrySize_ - position);
  if (count > left) count = left;
  // The stream is shared with every other entry of the archive, so each read seeks to physical_
  // first.
  if (count == 0 || physical_ > INT32_MAX || std::fseek(stream_->file, static_cast<long>(physical_), SEEK_SET) != 0) {
    return 0;
  }
  const auto got = static_cast<std::uint32_t>(std::fread(buffer, 1, count, stream_->file));
  physical_ += got;
  return got;
}

int CPackFile::Seek(std::int32_t offset, int origin) {
  if (!IsOpen()) return origin == 1 ? 0 : -1;
  std::int64_t target = 0;
  switch (origin) {
    case 0:
      target = std::int64_t{entryStart_} + offset;
      break;
    case 2:
      // Example: for an entry at 1000 of size 200, Seek(-10, 2) sets physical_ to 1190, and Tell
      // then returns 190.
      target = std::int64_t{entryStart_} + entrySize_ + offset;
      break;
    case 1: {
      target = physical_ + offset;
      // A relative move that would leave the entry changes nothing and still returns 0.
      if (target < entryStart_ || target > std::int64_t{entryStart_} + entrySize_) return 0;
      break;
    }
    default:
      // Any other origin takes offset as an absolute position in the archive file.
      target = offset;
      break;
  }
  if (target < 0 || target > INT32_MAX) return -1;
  physical_ = target;  // the stream itself is positioned by the next Read
  return 0;
}

std::int32_t CPackFile::GetSize() { return entrySize_; }

bool CPackFile::GetPhysicalRest(std::int64_t& offset, std::int64_t& size) {
  const std::int32_t position = Tell();
  if (position < 0) return false;
  // The offset is in the archive file, which is what a mapping of the shared stream needs.
  offset = std::int64_t{entryStart_} + position;
  size = std::int64_t{entrySize_} - position;
  return true;
}

int CPackFile::Close() {
  if (!IsOpen()) return -1;
  entryStart_ = 0;
  entrySize_ = 0;
  physical_ = 0;
  return CFile::Close();
}

bool CPackFile::MountArchive(const std::string& archive, bool single) {
  return CArchiveRegistry::GetInstance().Mount(archive, single);
}

bool CPackFile::MountArchive(const std::string& archive) { return MountArchive(archive, false); }

bool CPackFile::ListFiles(const std::string& archive, std::vector<std::string>& names) {
  if (MountArchive(archive)) return true;
  names.clear();
  if (const auto* mounted = CArchiveRegistry::GetInstance().Find(archive)) {
    names.reserve(mounted->entries.size());
    // Names are copied, because the entries' names point into archive bytes.
    mounted->entries.ForEach([&](std::string_view name, const CPackedFile&) { names.emplace_back(name); });
  }
  return false;
}

std::unique_ptr<CFile> CKelPackFile::Clone(bool withState) const {
  // The clone stays a CKelPackFile, and the entry window is copied when withState is set.
  auto copy = std::make_unique<CKelPackFile>();
  if (withState) CopyPackStateTo(*copy);
  return copy;
}

std::unique_ptr<CFile> CKelPackFileFactory::Create() const { return std::make_unique<CKelPackFile>(); }

}  // namespace virelle
