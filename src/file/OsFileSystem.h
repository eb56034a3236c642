#pragma once
// The one place where the file layer talks to the operating system. Names come in
// the engine's form (backslash separators, the game's bytes) and are mapped here to
// the platform's form. Relative names resolve against the current folder.
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace virelle {

// Opens an existing regular file for binary reading. A folder is not a file. On
// Linux a relative name whose case differs from the file on disk is still found.
std::FILE* OsOpenForRead(const std::string& name);
// The numbers k from 0 to 999, ascending, for which "<name>.%03d" names a file that
// OsOpenForRead may find (a superset is fine: each is opened afterwards). Lets a
// caller skip probing all 1000 names of split archive parts one by one.
std::vector<int> OsFindNumberedSiblings(const std::string& name);
// Opens (creating or truncating) a file for binary writing.
std::FILE* OsOpenForWrite(const std::string& name);
// Removes a file; true on failure.
bool OsRemoveFile(const std::string& name);
// Renames a file, replacing `to` when it exists; true on failure.
bool OsRenameFile(const std::string& from, const std::string& to);
// Creates one folder; failure (including "already exists") is not reported.
void OsCreateFolder(const std::string& name);
// Makes `path` the current folder; true on failure.
bool OsSetCurrentFolder(const std::string& path);
// A read-only mapping of bytes of an open file; `data` is null when nothing is mapped.
struct OsMapping {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  void* base = nullptr;  // the whole mapped span, from a page boundary
  std::size_t length = 0;
};
// Maps `size` bytes at `offset` of `file`; true on failure (then nothing is mapped).
bool OsMapRange(std::FILE* file, std::int64_t offset, std::size_t size, OsMapping& out);
void OsUnmap(OsMapping& mapping);
// Last-write time of an existing file as seconds since the epoch; false when absent.
bool OsGetWriteTime(const std::string& name, std::time_t& time);

}  // namespace virelle
