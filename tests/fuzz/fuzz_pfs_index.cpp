// Fuzzes the pack archive reader: executable prefixes, signatures, "pf0" tables and
// the record indexes of "pf1" to "pf3", over an archive held in memory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "file/CArchiveRegistry.h"
#include "file/CMemoryFile.h"
#include "file/PackIndex.h"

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
