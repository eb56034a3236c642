/*
 * Thin wrappers over the OS layer for writing files. CreateFileForWrite first makes every parent
 * folder of the path. CreateSaveFileForWrite runs it inside a switch to the save folder and back,
 * using folder names from the dynamic variables.
 */
#include "file/FileSystem.h"

#include "file/OsFileSystem.h"
#include "system/CDynamicVariables.h"

namespace virelle {

bool SetCurrentFolder(const std::string& path) { return OsSetCurrentFolder(path); }

bool CreateFileForWrite(const std::string& path, UniqueFile* out) {
  // Each backslash ends one parent folder, so "a\\b\\c.sav" creates "a" and then "a\\b"; a leading
  // backslash at position 0 yields no empty folder name.
  for (std::size_t pos = path.find('\\'); pos != std::string::npos; pos = path.find('\\', pos + 1)) {
    if (pos > 0) OsCreateFolder(path.substr(0, pos));
  }
  UniqueFile file(OsOpenForWrite(path));
  if (!file) return true;
  if (out) *out = std::move(file);
  return false;
}

bool RemoveFile(const std::string& path) { return OsRemoveFile(path); }

bool RenameFile(const std::string& from, const std::string& to) { return OsRenameFile(from, to); }

std::time_t GetFileUpdateTime(const std::string& path, std::array<int, 9>* fields) {
  std::time_t written = 0;
  if (!OsGetWriteTime(path, written)) return 0;
  const std::tm* broken = std::localtime(&written);
  if (!broken) return 0;
  std::tm local = *broken;
  local.tm_yday = 0;
  local.tm_isdst = 0;
  if (fields) {
    *fields = {local.tm_sec, local.tm_min, local.tm_hour, local.tm_mday, local.tm_mon,
               local.tm_year, local.tm_wday, 0, 0};
  }
  return std::mktime(&local);
}

bool CreateSaveFileForWrite(const std::string& path, UniqueFile* out) {
  CDynamicVariables& vars = CDynamicVariables::GetInstance();
  SetCurrentFolder(vars.GetString("SaveDataPath"));
  bool failed = CreateFileForWrite(path, out);
  // The game folder is restored whether or not the creation failed, so later relative reads still
  // resolve against it.
  SetCurrentFolder(vars.GetString("GameDataPath"));
  return failed;
}

}  // namespace virelle
