#pragma once
// File-system helpers for writing (save files, screenshots, downloads). Names are
// in the engine's form: backslash separators, relative to the current folder.
#include <array>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

namespace virelle {

struct FileCloser {
  void operator()(std::FILE* file) const {
    if (file) std::fclose(file);
  }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// Makes `path` the process's current folder (start-up passes the game folder,
// "GameDataPath"; save writers switch to "SaveDataPath" and back). True on failure.
bool SetCurrentFolder(const std::string& path);

// Creates every folder before each backslash of `path` (failures ignored), then
// opens `path` for binary writing. True on failure. With `out`, the open stream is
// handed over; without, it is closed at once (leaving an empty file).
bool CreateFileForWrite(const std::string& path, UniqueFile* out = nullptr);

// Removes the file `path` (relative to the current folder). True on failure.
bool RemoveFile(const std::string& path);
// Renames `from` to `to`, replacing `to` at once (both relative to the current folder). True on failure.
bool RenameFile(const std::string& from, const std::string& to);

// The last-write time of `path`, seconds since the epoch, read as local time; 0 when
// the file cannot be opened. `fields` receives second, minute, hour, day of month,
// month (0-11), years since 1900, day of week, 0, 0.
std::time_t GetFileUpdateTime(const std::string& path, std::array<int, 9>* fields = nullptr);

// The save-folder write pattern: switches to "SaveDataPath", creates `path` there,
// switches back to "GameDataPath". True on failure.
bool CreateSaveFileForWrite(const std::string& path, UniqueFile* out = nullptr);

}  // namespace virelle
