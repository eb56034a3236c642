// Mounting a 100,000-entry "pf2" archive against reading its index bytes and hashing
// its names (limit 3x); opening an archive entry against a hash-map lookup plus one
// failed loose-file probe (limit 2x).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "BenchRatio.h"
#include "file/CArchiveRegistry.h"
#include "file/CPackFile.h"
#include "file/FileSystem.h"
#include "file/PackWriter.h"

using namespace virelle;
namespace fs = std::filesystem;

namespace {

constexpr int kEntries = 100000;

std::string EntryName(int i) {
  char name[64];
  std::snprintf(name, sizeof name, "cg\\set%03d\\image_%06d.png", i % 500, i);
  return name;
}

// A game folder holding root.pfs with kEntries one-byte entries; made once.
class CBenchGame {
 public:
  CBenchGame() {
    folder_ = fs::temp_directory_path() / ("virelle-bench-pack-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    std::vector<CPackItem> items;
    for (int i = 0; i < kEntries; ++i) items.push_back({EntryName(i), 1});
    std::string archive = BuildPackHeader(items, PACK_PF2, 0, "root.pfs");
    archive.append(kEntries, 'x');
    std::ofstream(folder_ / "root.pfs", std::ios::binary) << archive;
    // Make the folder's listing trustworthy at once (it is "old").
    fs::last_write_time(folder_, fs::file_time_type::clock::now() - std::chrono::hours(1));
    previous_ = fs::current_path();
    SetCurrentFolder(folder_.string());
  }
  ~CBenchGame() {
    SetCurrentFolder(previous_.string());
    fs::remove_all(folder_);
  }

 private:
  fs::path folder_;
  fs::path previous_;
};

CBenchGame& Game() {
  static CBenchGame game;
  return game;
}

// Reads the index bytes and hashes every name: the least any mount has to do.
std::size_t ReadAndHashIndex() {
  std::FILE* file = std::fopen("root.pfs", "rb");
  char head[7];
  std::size_t hashes = 0;
  if (std::fread(head, 1, 7, file) == 7) {
    std::uint32_t length = 0;
    std::memcpy(&length, head + 3, 4);
    std::string index(length, '\0');
    if (std::fread(index.data(), 1, length, file) == length) {
      std::size_t pos = 4;  // the empty field table
      std::uint32_t count = 0;
      std::memcpy(&count, index.data() + pos, 4);
      pos += 4;
      for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t n = 0, unit = 0;
        std::memcpy(&n, index.data() + pos, 4);
        hashes ^= std::hash<std::string_view>()(std::string_view(index.data() + pos + 4, n));
        pos += 4 + n;
        std::memcpy(&unit, index.data() + pos, 4);
        pos += 4 + unit;
      }
    }
  }
  std::fclose(file);
  return hashes;
}

void MountOnce() {
  CArchiveRegistry::DeleteInstance();
  benchmark::DoNotOptimize(CArchiveRegistry::GetInstance().Mount("root.pfs", false));
}

void BM_MountPf2Archive(benchmark::State& state) {
  Game();
  for (auto _ : state) MountOnce();
  bench::ReportRatio(state, MountOnce, [] { benchmark::DoNotOptimize(ReadAndHashIndex()); }, 3.0, 9, 5);
  CArchiveRegistry::DeleteInstance();
}
BENCHMARK(BM_MountPf2Archive)->Unit(benchmark::kMillisecond);

void BM_OpenArchiveEntry(benchmark::State& state) {
  Game();
  CArchiveRegistry::DeleteInstance();
  SetMainArchivePath("root.pfs");
  CKelPackFile file;
  file.Open(EntryName(0));  // mounts the main archive
  std::vector<std::string> names;
  for (int i = 0; i < 1024; ++i) names.push_back(EntryName(i * 97 % kEntries));
  std::size_t next = 0;
  auto open = [&] {
    CKelPackFile entry;
    benchmark::DoNotOptimize(entry.Open(names[next++ & 1023]));
  };
  for (auto _ : state) open();

  std::unordered_map<std::string, int> map;
  for (int i = 0; i < kEntries; ++i) map.emplace(EntryName(i), i);
  auto baseline = [&] {
    const std::string& name = names[next++ & 1023];
    benchmark::DoNotOptimize(map.find(name));
    std::FILE* loose = std::fopen(name.c_str(), "rb");  // fails: no such loose file
    if (loose) std::fclose(loose);
  };
  bench::ReportRatio(state, open, baseline, 2.0, 9, 2000);
  CArchiveRegistry::DeleteInstance();
}
BENCHMARK(BM_OpenArchiveEntry);

}  // namespace
