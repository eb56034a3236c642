// Fuzzes the pack archive reader: executable prefixes, signatures, "pf0" tables and
// the record indexes of "pf1" to "pf3", over an archive held in memory; then mounts
// the same bytes as the main archive on disk and opens and reads every entry the
// way the engine's loaders do, which must stay within the file's own bytes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "file/CArchiveRegistry.h"
#include "file/CMemoryFile.h"
#include "file/PackIndex.h"
#include "interpreter/ScriptReader.h"
#include "script/CScriptBlockArray.h"

namespace {

// A folder of the process's own, made current, holding only the archive.
void WriteArchive(const std::string& bytes) {
  static bool ready = false;
  if (!ready) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("virelle-fuzz-pfs-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    static const std::filesystem::path removed = dir;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(removed, ignored);
    });
    ready = true;
  }
  std::FILE* out = std::fopen("fuzz.pfs", "wb");
  if (!out) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) std::abort();
  std::fclose(out);
}

}  // namespace

using namespace virelle;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  static const std::string name = "fuzz.pfs";

  CMemoryFile file(bytes, name);
  CArchiveRegistry::CArchive archive;
  ReadPackArchive(file, &name, archive);
  std::size_t seen = 0;
  archive.entries.ForEach([&](std::string_view entry, const CPackFile::CPackedFile& packed) {
    // Every name lies inside bytes the archive keeps alive, and names its archive.
    if (packed.archiveFile != &name) std::abort();
    volatile char sink = 0;
    for (char c : entry) sink = static_cast<char>(sink ^ c);
    // The same name finds the same entry.
    if (archive.entries.Find(entry) == nullptr) std::abort();
    ++seen;
  });
  if (seen != archive.entries.size()) std::abort();

  // Mount from disk and open every entry: each one's bytes lie inside the file, and
  // reading one whole (also as a script) never asks for more than it holds.
  WriteArchive(bytes);
  CArchiveRegistry::DeleteInstance();
  SetMainArchivePath("fuzz.pfs");
  CArchiveRegistry& registry = CArchiveRegistry::GetInstance();
  registry.Mount("fuzz.pfs", true);
  if (const CArchiveRegistry::CArchive* mounted = registry.Find("fuzz.pfs")) {
    std::vector<std::string> names;
    mounted->entries.ForEach([&](std::string_view entry, const CPackFile::CPackedFile& packed) {
      if (packed.offset < 0 || packed.size < 0 || std::uint64_t(packed.offset) + std::uint64_t(packed.size) > size)
        std::abort();
      names.emplace_back(entry);
    });
    auto files = std::make_shared<CKelPackFileFactory>();
    ScriptReader reader = MakeFileScriptReader(files);
    for (const std::string& entry : names) {
      // A name that reaches a loose file on this machine ("/etc/hosts") opens that file instead.
      std::string loose = entry;
      for (char& c : loose)
        if (c == '\\') c = '/';
      std::error_code error;
      if (loose.empty() || std::filesystem::exists(loose, error) || error) continue;
      CKelPackFile file;
      if (file.Open(entry)) continue;  // a name the loose-file rules read differently
      std::string text;
      if (ReadRest(file, text) > size) std::abort();
      CScriptBlockArray blocks;
      reader(entry, 0, blocks);
    }
  }
  CArchiveRegistry::DeleteInstance();

  // The index readers straight over the input, as a "pf1"/"pf2" index and "pf0" table.
  std::uint64_t total = 0;
  auto add = [&](std::string_view entry, std::int32_t offset, std::int32_t length) {
    total += entry.size() + static_cast<std::uint32_t>(offset) + static_cast<std::uint32_t>(length);
  };
  std::uint32_t flat = ReadPackRecordIndex(bytes, false, add);
  std::uint32_t nested = ReadPackRecordIndex(bytes, true, add);
  std::uint32_t fixed = ReadPackFixedRecords(bytes, 0xFFFFFFFFu, add);
  // Each delivered entry consumed bytes of the input.
  if (flat > size / 12 + 1 || nested > size / 16 + 1 || fixed > size / 268) std::abort();
  return 0;
}
