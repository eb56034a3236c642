#pragma once
// The archive-aware file object. Open resolves a name first as a loose file, then as
// an entry of the main archive, then as an entry of an archive named by a prefix of
// the path ("bg\\title.png" in "bg" or "bg.pfs"); afterwards the object behaves like
// a file restricted to the entry's bytes (entry-relative Read, Seek, Tell, GetSize).
// Opening an entry opens no file: the archive's stream stays open in the registry.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "file/CFile.h"

namespace virelle {

class CPackFile : public CFile {
 public:
  // One archive entry: where its bytes lie.
  struct CPackedFile {
    const std::string* archiveFile = nullptr;  // the mounted archive or part holding the bytes
    std::int32_t offset = 0;                   // physical position of the first byte
    std::int32_t size = 0;
  };

  std::unique_ptr<CFile> Clone(bool withState) const override;
  bool Open(const std::string& name) override;
  std::uint32_t Read(void* buffer, std::uint32_t count) override;
  int Seek(std::int32_t offset, int origin) override;
  std::int32_t Tell() override;
  std::int32_t GetSize() override;
  bool GetPhysicalRest(std::int64_t& offset, std::int64_t& size) override;
  int Close() override;

  // Mounts `archive` (with its parts); true on failure; otherwise `names` receives
  // every entry name of that archive.
  virtual bool ListFiles(const std::string& archive, std::vector<std::string>& names);
  // Registers an archive in the process-wide registry; `single` skips the search for
  // split parts ".000" to ".999". True on failure.
  virtual bool MountArchive(const std::string& archive, bool single);
  virtual bool MountArchive(const std::string& archive);

  std::int32_t GetEntryStart() const { return entryStart_; }

 protected:
  void CopyPackStateTo(CPackFile& other) const;

 private:
  bool OpenEntry(const std::string& name, const CPackedFile& entry);
  bool FindInPrefixArchives(const std::string& name, bool mount);

  std::int32_t entryStart_ = 0;
  std::int32_t entrySize_ = 0;
  // The physical position of this object. Archive streams are shared by every entry
  // of an archive (the registry keeps them open), so each object keeps its own
  // position and seeks to it before it reads.
  std::int64_t physical_ = 0;
};

// The file object the engine hands to its loaders.
class CKelPackFile : public CPackFile {
 public:
  ~CKelPackFile() override = default;
  std::unique_ptr<CFile> Clone(bool withState) const override;
};

class CKelPackFileFactory : public CFileFactory {
 public:
  std::unique_ptr<CFile> Create() const override;
};

}  // namespace virelle
