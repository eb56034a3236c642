#pragma once
// A graphics context on the software back end whose images come from a map of
// in-memory files (name -> bytes), for tests that drive the graphics tags.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "graphics/CGraphicsContext.h"
#include "graphics/CPng.h"
#include "graphics/soft/CSoftLayer.h"

namespace virelle::test {

using ImageFiles = std::map<std::string, std::vector<std::uint8_t>>;

// Sets the factories, the PNG loader over `images` (which must outlive the context),
// the surface cache without budget, an empty root and the screen size.
inline std::shared_ptr<CSoftRenderer> InitSoftContext(CGraphicsContext& context, const ImageFiles& images, int width,
                                                      int height) {
  auto soft = std::make_shared<CSoftRenderer>();
  soft->Init(RenderWindow{nullptr, width, height});
  context.layerFactory = std::make_shared<CSoftLayerFactory>(soft);
  context.surfaceFactory = std::make_shared<CSurfaceFactory>();
  context.loaders =
      std::make_shared<CGraphicLoaders>([&images](const std::string& name, std::vector<std::uint8_t>& out) {
        auto it = images.find(name);
        if (it == images.end()) return true;
        out = it->second;
        return false;
      });
  context.loaders->AddLoader(std::make_unique<CPng>());
  context.surfaces = std::make_shared<CSurfaceManager>(context.surfaceFactory, context.loaders, 0);
  context.root = std::make_shared<CKelLayer>();
  context.renderer = soft.get();
  context.screenWidth = width;
  context.screenHeight = height;
  return soft;
}

}  // namespace virelle::test
