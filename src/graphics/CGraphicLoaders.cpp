/*
 * Turns image bytes or an image name into a surface by trying the registered loaders in the order
 * they were added; each loader returns false on success.
 */
#include "graphics/CGraphicLoaders.h"

#include <algorithm>

namespace virelle {

std::string ImageExtension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return {};
  const std::size_t sep = name.find_last_of("\\/");
  // A dot before the last separator belongs to a folder: "dir.v2/file" has no extension.
  if (sep != std::string::npos && sep > dot) return {};
  return name.substr(dot + 1);
}

bool CGraphicLoaders::Load(ISurface* surface, const std::uint8_t* data, std::size_t size) {
  for (auto& loader : loaders_) {
    if (!loader->Load(surface, data, size)) return false;
  }
  return true;
}

bool CGraphicLoaders::LoadByName(ISurface* surface, const std::string& name) {
  std::vector<std::uint8_t> bytes;
  if (!reader_(name, bytes)) {
    const std::string extension = ImageExtension(name);
    if (!extension.empty()) {
      for (auto& loader : loaders_) {
        std::vector<std::string> extensions;
        loader->GetExtensions(extensions);
        // The comparison is case-sensitive, which is why CJpg lists both spellings of its
        // extensions.
        if (std::find(extensions.begin(), extensions.end(), extension) == extensions.end()) continue;
        if (!loader->Load(surface, bytes.data(), bytes.size())) return false;
      }
    }
    // Loaders that claimed the extension and failed are tried again here along with the rest.
    if (!Load(surface, bytes.data(), bytes.size())) return false;
  }
  for (auto& loader : loaders_) {
    std::vector<std::string> extensions;
    loader->GetExtensions(extensions);
    for (const std::string& extension : extensions) {
      bytes.clear();
      // For a name without an extension, "title" tries "title.jpg", "title.jpeg" and so on, in
      // loader order.
      if (reader_(name + "." + extension, bytes)) continue;
      if (!loader->Load(surface, bytes.data(), bytes.size())) return false;
    }
  }
  return true;
}

}  // namespace virelle
