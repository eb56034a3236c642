#pragma once
// Reads whole game files (loose or inside pack archives) for the image loaders.
#include <memory>

#include "file/CFile.h"
#include "graphics/CGraphicLoaders.h"

namespace virelle {

// Files larger than this are refused rather than read into memory.
constexpr std::int32_t kMaxImageFileBytes = 256 << 20;

// A CGraphicLoaders reader over the file layer: opens the name with a file object of
// `factory` and reads it whole; true when it cannot be opened or read.
CGraphicLoaders::FileReader MakeGameFileReader(std::shared_ptr<CFileFactory> factory);

}  // namespace virelle
