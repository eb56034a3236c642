/*
 * Implements the four archive commands on top of the engine's pack code. Create walks the folders
 * into a name-sorted map from entry names (joined with "\\", converted to the game's charset) to
 * files on disk. It splits them into the archive and numbered parts by data size, and writes each
 * as a BuildPackHeader header followed by the raw file bytes. List and Extract mount the archive
 * through the CArchiveRegistry singleton and walk its entries in name order, and Extract checks
 * each name with SafeComponents before writing. Append copies a mounted archive's entries behind
 * an executable, with a header whose start offset is the executable's size, then records that
 * offset in the executable.
 */
#include "PackCommands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "PackMessages.h"
#include "encoding/LocalText.h"
#include "file/CArchiveRegistry.h"
#include "file/CFile.h"
#include "file/PackWriter.h"
#include "system/Charset.h"

namespace virelle::pack {

namespace fs = std::filesystem;
namespace msg = virelle::pack_messages;

namespace {

// Prints "virelle-pack: what: problem" and returns 1, so callers can either return it or store it
// as a status.
int Fail(const std::string& what, const char* problem) {
  std::fprintf(stderr, "virelle-pack: %s: %s\n", what.c_str(), problem);
  return 1;
}

// Part numbers are zero-padded to three digits, so part 0 of "data.pfs" is "data.pfs.000".
std::string PartName(const std::string& archive, int part) {
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, ".%03d", part);
  return archive + suffix;
}

// Copies `size` bytes from `in` to `out`; false when `in` ends early.
bool CopyBytes(std::istream& in, std::ostream& out, std::uint64_t size) {
  // Copies in 64 KiB blocks. A short read fails the copy at once, while the output stream is
  // checked only at the end.
  std::vector<char> buffer(1 << 16);
  while (size > 0) {
    const auto n = static_cast<std::streamsize>(std::min<std::uint64_t>(size, buffer.size()));
    if (!in.read(buffer.data(), n)) return false;
    out.write(buffer.data(), n);
    size -= static_cast<std::uint64_t>(n);
  }
  return static_cast<bool>(out);
}

// Copies one archive entry's bytes to `out`; false when they lie outside the archive.
bool CopyEntry(const CPackFile::CPackedFile& entry, std::ostream& out) {
  CFile file;
  // Open and Seek report failure as nonzero. Negative offsets and sizes are refused before the
  // size is cast to unsigned.
  if (!entry.archiveFile || file.Open(*entry.archiveFile) || entry.offset < 0 || entry.size < 0) return false;
  if (file.Seek(entry.offset, 0) != 0) return false;
  std::vector<char> buffer(1 << 16);
  std::uint32_t left = static_cast<std::uint32_t>(entry.size);
  while (left > 0) {
    const std::uint32_t n = file.Read(buffer.data(), std::min<std::uint32_t>(left, buffer.size()));
    // Reading zero bytes while `left` is still above zero means the entry runs past the end of its
    // file.
    if (n == 0) return false;
    out.write(buffer.data(), n);
    left -= n;
  }
  return static_cast<bool>(out);
}

// The mounted archive (with its parts), or null after reporting why not.
const CArchiveRegistry::CArchive* MountForReading(const std::string& archive) {
  std::error_code error;
  if (!fs::is_regular_file(archive, error)) {
    Fail(archive, msg::kUnreadable);
    return nullptr;
  }
  CArchiveRegistry& registry = CArchiveRegistry::GetInstance();
  // Mount reports failure as true. A failed mount still counts as long as some entries were
  // registered, so a partly readable archive can still be listed and extracted.
  const bool failed = registry.Mount(archive, false);
  const CArchiveRegistry::CArchive* mounted = registry.Find(archive);
  if (!mounted || (failed && mounted->entries.empty())) {
    Fail(archive, msg::kNotAnArchive);
    return nullptr;
  }
  return mounted;
}

std::vector<std::pair<std::string, CPackFile::CPackedFile>> SortedEntries(const CArchiveRegistry::CArchive& archive) {
  std::vector<std::pair<std::string, CPackFile::CPackedFile>> entries;
  archive.entries.ForEach([&](std::string_view name, const CPackFile::CPackedFile& entry) {
    entries.emplace_back(std::string(name), entry);
  });
  // Sorted by the byte order of the stored names, which for non-UTF-8 charsets are the game's
  // bytes, not the terminal's.
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return entries;
}

// Splits an entry name at "\\" (character by character) into components that are
// safe below a target folder; false for absolute names, "." and "..".
bool SafeComponents(const std::string& name, int charset, std::vector<std::string>& parts) {
  // Starts with one empty component, and each separator opens the next. A leading, trailing or
  // doubled separator therefore leaves an empty component, which rejects the name. "/" splits as
  // well as "\\".
  parts.assign(1, std::string());
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t n = CharLengthAt(name, i, charset);
    // Only a one-byte character counts as a separator, so a multi-byte character whose second byte
    // equals "\\" stays inside its component. For example, "a\\..\\b" splits into "a", "..", "b"
    // and is refused.
    if (n == 1 && (name[i] == '\\' || name[i] == '/')) {
      parts.emplace_back();
    } else {
      parts.back().append(name, i, n);
    }
    i += n;
  }
  for (const std::string& part : parts) {
    if (part.empty() || part == "." || part == "..") return false;
  }
  return true;
}

std::string NameOnDisk(const std::string& name, int charset) {
  // Names stored in the game's charset are converted for the terminal and the file system; UTF-8
  // names pass through unchanged.
  return charset == CHARSET_UTF8 ? name : ToTerminalText(name, charset);
}

}  // namespace

int Create(const std::string& out, const std::vector<std::string>& folders, const CCreateOptions& options) {
  std::error_code error;
  const fs::path outPath = fs::weakly_canonical(out, error);
  // std::map keeps entries sorted by name, and a later folder's file with the same name replaces
  // the earlier one.
  std::map<std::string, fs::path> files;  // entry name to the file on disk
  for (const std::string& folder : folders) {
    if (!fs::is_directory(folder, error)) return Fail(folder, msg::kNotAFolder);
    fs::recursive_directory_iterator it(folder, error), end;
    if (error) return Fail(folder, msg::kUnreadable);
    for (; it != end; it.increment(error)) {
      if (error) return Fail(folder, msg::kUnreadable);
      if (!it->is_regular_file(error)) continue;
      const std::string canonical = fs::weakly_canonical(it->path(), error).string();
      // Never pack the archive being written, or its parts.
      if (canonical == outPath.string() || canonical.rfind(outPath.string() + ".", 0) == 0) continue;
      std::string name;
      // The entry name is the path relative to its folder with "\\" between components, e.g.
      // "img\\a.png" for FOLDER/img/a.png.
      for (const fs::path& part : it->path().lexically_relative(folder)) {
        if (!name.empty()) name += '\\';
        name += part.string();
      }
      if (options.charset != CHARSET_UTF8) name = LocalText(name, options.charset);
      files[name] = it->path();
    }
  }
  if (files.empty()) return Fail(out, msg::kNoFiles);

  // Group the entries into the archive and its parts.
  std::vector<std::vector<CPackItem>> groups(1);
  std::vector<std::vector<fs::path>> sources(1);
  std::uint64_t groupBytes = 0;
  for (const auto& [name, path] : files) {
    const std::uint64_t size = fs::file_size(path, error);
    if (error) return Fail(path.string(), msg::kUnreadable);
    // Sizes go into the header as 32-bit values and are read back as int, so files above INT32_MAX
    // are refused.
    if (size > INT32_MAX) return Fail(path.string(), msg::kTooLarge);
    if (options.format == PACK_PF0 && name.size() >= kPf0NameSize) return Fail(name, msg::kNameTooLong);
    // A new group starts only when the current one already holds a file and this one would push it
    // past splitSize, so a single larger file gets a group of its own. With splitSize 100 and
    // sizes 60, 50, 30, the groups are [60] and [50, 30].
    if (options.splitSize && !groups.back().empty() && groupBytes + size > options.splitSize) {
      groups.emplace_back();
      sources.emplace_back();
      groupBytes = 0;
    }
    groups.back().push_back({name, static_cast<std::uint32_t>(size)});
    sources.back().push_back(path);
    groupBytes += size;
  }
  // The archive plus parts .000 to .999 makes at most 1001 groups.
  if (groups.size() > 1001) return Fail(out, msg::kTooManyParts);

  // Parts left from an earlier run would override the new entries.
  for (int k = static_cast<int>(groups.size()) - 1; k <= 999; ++k) {
    const std::string part = PartName(out, k);
    if (fs::exists(part, error) && fs::remove(part, error)) std::fprintf(stderr, "virelle-pack: %s: %s\n", msg::kStalePart, part.c_str());
  }

  for (std::size_t g = 0; g < groups.size(); ++g) {
    // Group 0 goes to OUT itself, and group g to part g-1.
    const std::string path = g == 0 ? out : PartName(out, static_cast<int>(g) - 1);
    const std::string header =
        BuildPackHeader(groups[g], options.format, 0, fs::path(path).filename().string());
    if (header.empty()) return Fail(path, msg::kTooLarge);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file.write(header.data(), static_cast<std::streamsize>(header.size()))) return Fail(path, msg::kUnwritable);
    for (std::size_t i = 0; i < groups[g].size(); ++i) {
      std::ifstream in(sources[g][i], std::ios::binary);
      if (!in) return Fail(sources[g][i].string(), msg::kUnreadable);
      // Copies exactly the size recorded in the header, so a file that shrank after it was
      // measured fails here.
      if (!CopyBytes(in, file, groups[g][i].size)) return Fail(sources[g][i].string(), msg::kUnreadable);
    }
    file.close();
    if (!file) return Fail(path, msg::kUnwritable);
  }
  return 0;
}

int List(const std::string& archive, int charset) {
  const CArchiveRegistry::CArchive* mounted = MountForReading(archive);
  if (!mounted) return 1;
  for (const auto& [name, entry] : SortedEntries(*mounted)) {
    std::printf("%10d  %s\n", entry.size, NameOnDisk(name, charset).c_str());
  }
  return 0;
}

int Extract(const std::string& archive, const std::string& folder, int charset) {
  const CArchiveRegistry::CArchive* mounted = MountForReading(archive);
  if (!mounted) return 1;
  int status = 0;
  std::vector<std::string> parts;
  for (const auto& [name, entry] : SortedEntries(*mounted)) {
    const std::string shown = NameOnDisk(name, charset);
    // Unsafe names are reported and skipped. The status becomes 1, but later entries are still
    // extracted.
    if (!SafeComponents(name, charset, parts)) {
      status = Fail(shown, msg::kUnsafeName);
      continue;
    }
    fs::path target = folder;
    // Each component is converted to disk text on its own, after the split was done in the game's
    // charset.
    for (const std::string& part : parts) target /= NameOnDisk(part, charset);
    std::error_code error;
    // Errors here are ignored; a missing folder shows up as the open failure below.
    fs::create_directories(target.parent_path(), error);
    std::ofstream file(target, std::ios::binary | std::ios::trunc);
    if (!file) {
      status = Fail(target.string(), msg::kUnwritable);
      continue;
    }
    if (!CopyEntry(entry, file)) status = Fail(shown, msg::kEntryOutside);
  }
  return status;
}

int Append(const std::string& executable, const std::string& archive) {
  std::error_code error;
  const std::uint64_t exeSize = fs::file_size(executable, error);
  if (error) return Fail(executable, msg::kUnreadable);
  char head[32] = {};
  {
    std::ifstream exe(executable, std::ios::binary);
    if (!exe) return Fail(executable, msg::kUnreadable);
    exe.read(head, sizeof head);
  }
  // An MZ file must be at least 32 bytes, the size of `head` from which the start field is read.
  // ELF is recognised by its four magic bytes.
  const bool mz = exeSize >= 32 && head[0] == 'M' && head[1] == 'Z';
  const bool elf = exeSize >= 4 && std::memcmp(head, "\x7f" "ELF", 4) == 0;
  if (!mz && !elf) return Fail(executable, msg::kNotExecutable);
  std::uint32_t field = 0;
  std::memcpy(&field, head + kExecutableStartField, 4);
  // A nonzero start field in an MZ header means an archive was already appended.
  if (mz && field != 0) return Fail(executable, msg::kAlreadyCarries);

  char signature[3] = {};
  {
    std::ifstream in(archive, std::ios::binary);
    if (!in) return Fail(archive, msg::kUnreadable);
    in.read(signature, 3);
  }
  // The archive's first three bytes name its format, and the new header keeps that format.
  const EPackFormat format = PackFormatFromSignature(std::string_view(signature, 3));
  if (format == PACK_UNKNOWN) return Fail(archive, msg::kNotAnArchive);
  const CArchiveRegistry::CArchive* mounted = MountForReading(archive);
  if (!mounted) return 1;

  const auto entries = SortedEntries(*mounted);
  std::vector<CPackItem> items;
  for (const auto& [name, entry] : entries) {
    if (entry.size < 0) return Fail(name, msg::kEntryOutside);
    items.push_back({name, static_cast<std::uint32_t>(entry.size)});
  }
  if (exeSize > INT32_MAX) return Fail(executable, msg::kTooLarge);
  // The entry data will begin right after the executable's current last byte, so its size becomes
  // the header's start offset.
  const auto start = static_cast<std::uint32_t>(exeSize);
  const std::string header = BuildPackHeader(items, format, start, fs::path(archive).filename().string());
  if (header.empty()) return Fail(archive, msg::kTooLarge);

  // Opened for reading and writing so the existing bytes are kept; writing starts at the end.
  std::fstream exe(executable, std::ios::binary | std::ios::in | std::ios::out);
  if (!exe) return Fail(executable, msg::kUnwritable);
  exe.seekp(0, std::ios::end);
  exe.write(header.data(), static_cast<std::streamsize>(header.size()));
  for (const auto& [name, entry] : entries) {
    if (!CopyEntry(entry, exe)) {
      exe.close();
      fs::resize_file(executable, exeSize, error);  // leave the executable as it was
      return Fail(name, msg::kEntryOutside);
    }
  }
  char startBytes[4];
  std::memcpy(startBytes, &start, 4);
  // MZ executables get the start offset in their header field. For ELF no seek happens, so the
  // four bytes follow the last entry at the end of the file.
  if (mz) exe.seekp(kExecutableStartField);
  exe.write(startBytes, 4);
  exe.close();
  // close sets failbit when flushing fails, so this also catches errors from the buffered writes
  // above.
  if (!exe) return Fail(executable, msg::kUnwritable);
  return 0;
}

}  // namespace virelle::pack
