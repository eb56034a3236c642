#pragma once
// The process-wide registry of mounted pack archives: archive name (as mounted) to
// its entries (entry name, case-sensitive, to CPackedFile). An archive that opens is
// registered at once and never read again, even when its contents were bad.
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "file/CPackEntryMap.h"
#include "file/CPackFile.h"

namespace virelle {

class CArchiveRegistry {
 public:
  struct CArchive {
    CPackEntryMap entries;
    // The bytes the entry names point into.
    std::vector<std::shared_ptr<const std::string>> storage;
  };

  static CArchiveRegistry& GetInstance();
  // Forgets every archive (shut-down, and tests).
  static void DeleteInstance();

  // Mounts `archive` unless it is registered already; true when it cannot be opened
  // or its contents are bad. Without `single`, the parts "<archive>.000" to
  // "<archive>.999" that exist are mounted too and their entries override.
  bool Mount(const std::string& archive, bool single);
  const CArchive* Find(const std::string& archive) const;
  const CPackFile::CPackedFile* FindEntry(const std::string& archive, std::string_view name) const;
  // The open stream of a mounted archive file (opened at first use, then kept open
  // and shared by every entry read from it); null when it cannot be opened.
  std::shared_ptr<CFile::CStream> GetArchiveStream(const std::string* archiveFile);

 private:
  std::unordered_map<std::string, CArchive> archives_;
  std::unordered_map<const std::string*, std::shared_ptr<CFile::CStream>> streams_;
  static std::unique_ptr<CArchiveRegistry> instance_;
};

// Reads the archive held by `file` into `archive`, naming `archiveName` as the file of
// every entry. True on failure (unknown signature, empty or short "pf0" table); the
// entries read until then stay.
bool ReadPackArchive(CFile& file, const std::string* archiveName, CArchiveRegistry::CArchive& archive);

// The archive searched first by CPackFile::Open. Start-up sets it to the archive it
// chose, or to the executable's path (to find an archive appended to it); until
// then it is "root.pfs".
void SetMainArchivePath(std::string path);
const std::string& GetMainArchivePath();

}  // namespace virelle
