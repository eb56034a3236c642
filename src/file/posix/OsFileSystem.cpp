// POSIX back end of the file layer. Maps the engine's backslash names to "/" and
// finds relative names case-insensitively, as games written for Windows expect,
// through CLooseFileIndex (no folder scan per open).
#include "file/OsFileSystem.h"

#include <dirent.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "file/PathName.h"
#include "file/posix/CLooseFileIndex.h"
#include "system/Charset.h"

namespace virelle {

namespace {

// Only backslashes become '/'; case and everything else stay as they are, so "Data\\Bg.png" gives
// "Data/Bg.png" and case matching is left to the index.
std::string ToOsName(const std::string& name) {
  std::string out = name;
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

// Opens `path` only when it names a regular file (fopen would accept a folder).
std::FILE* OpenRegular(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return nullptr;
  struct stat info {};
  // fstat runs on the descriptor just opened, so the check applies to that very file; a folder or
  // device is closed again and reported as absent.
  if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
    std::fclose(file);
    return nullptr;
  }
  return file;
}

}  // namespace

// Returns an open stream or null. The first pass trusts the index's current listing. The second
// pass (force true) makes the index read the folder again, and is reached only when a name
// reported found cannot be opened.
std::FILE* OsOpenForRead(const std::string& name) {
  const std::string osName = ToOsName(name);
  if (osName.empty()) return nullptr;
  const int charset = GetPathCharset();
  for (bool force : {false, true}) {
    // Each pass gives Resolve its own copy of the name; after kFound that copy is what gets
    // opened.
    std::string resolved = osName;
    switch (CLooseFileIndex::Get().Resolve(resolved, charset, force)) {
      case CLooseFileIndex::kFound:
        // A listing that outlived a change of the folder is read again once.
        if (std::FILE* file = OpenRegular(resolved)) return file;
        break;
      case CLooseFileIndex::kMissing:
        return nullptr;
      case CLooseFileIndex::kNotIndexed:
        // Names the index does not cover are opened exactly as written.
        return OpenRegular(osName);
    }
  }
  return nullptr;
}

// Collects the numbers N of files named base.NNN (exactly three digits) beside `name`, sorted and
// without repeats. With base "save" and files "save.001", "SAVE.002" and "save.1", the index route
// gives {1, 2}.
std::vector<int> OsFindNumberedSiblings(const std::string& name) {
  const std::string osName = ToOsName(name);
  const std::size_t slash = osName.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : osName.substr(0, slash);
  const std::string base = slash == std::string::npos ? osName : osName.substr(slash + 1);
  const int charset = GetPathCharset();
  std::vector<std::string> names;
  // Only relative names without ".." go through the index, which compares names
  // case-insensitively.
  bool indexed = !osName.empty() && osName[0] != '/' && osName.find("..") == std::string::npos &&
                 CLooseFileIndex::Get().ListFiles(folder, charset, names);
  if (!indexed) {
    // Absolute or unusual names: read the folder as it is, names compared exactly.
    names.clear();
    // The folder to read is "/" when the name sits directly under the root, and the current folder
    // when there is no slash.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.empty() ? (slash == 0 ? "/" : ".") : folder.c_str()),
                                            closedir);
    if (!dir) return {};
    while (const dirent* item = readdir(dir.get())) names.emplace_back(item->d_name);
  }
  const std::string prefix = indexed ? LowerAscii(base, charset) : base;
  std::vector<int> numbers;
  for (const std::string& found : names) {
    if (found.size() != prefix.size() + 4) continue;
    const std::string head = indexed ? LowerAscii(found.substr(0, prefix.size()), charset) : found.substr(0, prefix.size());
    if (head != prefix || found[prefix.size()] != '.') continue;
    int number = 0;
    bool digits = true;
    for (std::size_t i = prefix.size() + 1; i < found.size(); ++i) {
      digits = digits && found[i] >= '0' && found[i] <= '9';
      // Non-digit characters still feed number, but the value is dropped below unless all three
      // were digits.
      number = number * 10 + (found[i] - '0');
    }
    if (digits) numbers.push_back(number);
  }
  std::sort(numbers.begin(), numbers.end());
  // A case-insensitive listing can hold both "save.001" and "SAVE.001"; both give 1, which is kept
  // once.
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  return numbers;
}

std::FILE* OsOpenForWrite(const std::string& name) {
  // Creates or truncates the file; the name is only slash-mapped, with no case lookup.
  return std::fopen(ToOsName(name).c_str(), "wb");
}

// Returns true on failure, as the rename below does.
bool OsRemoveFile(const std::string& name) { return std::remove(ToOsName(name).c_str()) != 0; }

bool OsRenameFile(const std::string& from, const std::string& to) {
  return std::rename(ToOsName(from).c_str(), ToOsName(to).c_str()) != 0;
}

// mkdir's result is not returned; the process umask narrows the mode.
void OsCreateFolder(const std::string& name) { mkdir(ToOsName(name).c_str(), 0777); }

bool OsSetCurrentFolder(const std::string& path) {
  // Returns true on failure; on success the index is told that the current folder changed.
  if (chdir(ToOsName(path).c_str()) != 0) return true;
  CLooseFileIndex::Get().SetCurrentFolder();
  return false;
}

// Unlike the openers, returns true on success. A name the index reports missing, or one that is
// not a regular file, gives false and leaves `time` unchanged.
bool OsGetWriteTime(const std::string& name, std::time_t& time) {
  std::string osName = ToOsName(name);
  if (osName.empty()) return false;
  if (CLooseFileIndex::Get().Resolve(osName, GetPathCharset()) == CLooseFileIndex::kMissing) return false;
  struct stat info {};
  if (stat(osName.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  time = info.st_mtime;
  return true;
}

// Returns true on failure, with `out` emptied; the range must be non-empty and lie wholly inside a
// regular file.
bool OsMapRange(std::FILE* file, std::int64_t offset, std::size_t size, OsMapping& out) {
  out = OsMapping{};
  if (!file || offset < 0 || size == 0) return true;
  const int fd = fileno(file);
  struct stat info {};
  // Only bytes the file holds now are mapped: touching a page past its end would fault.
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || offset > info.st_size ||
      std::uint64_t(info.st_size - offset) < size)
    return true;
  const long page = sysconf(_SC_PAGESIZE);
  // mmap needs a page-aligned offset: with 4096-byte pages and offset 10000, start is 8192, the
  // mapping is 1808 + size bytes long and data points 1808 bytes into it.
  const std::int64_t start = page > 0 ? offset / page * page : offset;
  const std::size_t length = std::size_t(offset - start) + size;
  void* base = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, off_t(start));
  if (base == MAP_FAILED) return true;
  out.base = base;
  out.length = length;
  out.data = static_cast<const std::uint8_t*>(base) + (offset - start);
  out.size = size;
  return false;
}

// The mapping is reset afterwards, so a second call finds base null and does nothing.
void OsUnmap(OsMapping& mapping) {
  if (mapping.base) munmap(mapping.base, mapping.length);
  mapping = OsMapping{};
}

}  // namespace virelle
