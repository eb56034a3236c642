/*
 * Builds the loaders' file reader: it returns true on any failure and false only after reading
 * exactly the reported size, rejecting negative or oversized files; a short read empties bytes.
 */
#include "graphics/GameFileReader.h"

namespace virelle {

CGraphicLoaders::FileReader MakeGameFileReader(std::shared_ptr<CFileFactory> factory) {
  return [factory](const std::string& name, std::vector<std::uint8_t>& bytes) {
    if (!factory) return true;
    std::unique_ptr<CFile> file = factory->Create();
    if (!file || file->Open(name)) return true;
    const std::int32_t size = file->GetSize();
    if (size < 0 || size > kMaxImageFileBytes) {
      file->Close();
      return true;
    }
    const std::size_t read = ReadRest(*file, bytes);
    file->Close();
    if (read != static_cast<std::size_t>(size)) {
      bytes.clear();
      return true;
    }
    return false;
  };
}

}  // namespace virelle
