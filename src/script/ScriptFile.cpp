/*
 * Reads a named file whole into a string through a factory-made file object, returning true only
 * when creating or opening it fails.
 */
#include "script/ScriptFile.h"

#include <memory>

#include "file/CFile.h"

namespace virelle {

bool ReadWholeFile(const CFileFactory& files, const std::string& name, std::string& text) {
  text.clear();
  std::unique_ptr<CFile> file = files.Create();
  if (!file || file->Open(name)) return true;
  ReadRest(*file, text);
  file->Close();
  return false;
}

}  // namespace virelle
