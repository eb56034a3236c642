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
    bytes.resize(static_cast<std::size_t>(size));
    const std::uint32_t read = size == 0 ? 0 : file->Read(bytes.data(), static_cast<std::uint32_t>(size));
    file->Close();
    if (read != static_cast<std::uint32_t>(size)) {
      bytes.clear();
      return true;
    }
    return false;
  };
}

}  // namespace virelle
