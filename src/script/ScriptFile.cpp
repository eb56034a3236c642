#include "script/ScriptFile.h"

#include <memory>

#include "file/CFile.h"

namespace virelle {

bool ReadWholeFile(const CFileFactory& files, const std::string& name, std::string& text) {
  text.clear();
  std::unique_ptr<CFile> file = files.Create();
  if (!file || file->Open(name)) return true;
  const std::int32_t size = file->GetSize();
  if (size > 0) {
    text.resize(static_cast<std::size_t>(size));
    text.resize(file->Read(text.data(), static_cast<std::uint32_t>(size)));
  }
  file->Close();
  return false;
}

}  // namespace virelle
