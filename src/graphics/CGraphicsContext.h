#pragma once
// What the graphics tags and queries work on: the scene's layer tree, its
// factories, the image loaders and the surface cache, and the renderer. The scene
// builds one per window and hands it to whoever registers graphics tags.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "file/CFile.h"
#include "graphics/CGraphicLoaders.h"
#include "graphics/CKelLayer.h"
#include "graphics/CSurfaceManager.h"
#include "graphics/IGraphicRenderer.h"
#include "graphics/ILayer.h"

namespace virelle {

class CTransition;
class CTagHistory;

struct CGraphicsContext {
  std::shared_ptr<CKelLayer> root;                  // the layer tree ("!" names it in paths)
  std::shared_ptr<ILayerFactory> layerFactory;      // image layers of the active back end
  std::shared_ptr<ISurfaceFactory> surfaceFactory;  // surfaces of the active back end
  std::shared_ptr<CGraphicLoaders> loaders;         // PNG, then JPEG
  std::shared_ptr<CSurfaceManager> surfaces;        // images by name, with the byte-budgeted cache
  IGraphicRenderer* renderer = nullptr;             // the renderer container
  int screenWidth = 0;                              // the logical screen
  int screenHeight = 0;
  std::shared_ptr<CTransition> transition;    // flips, cross-fades and rule transitions
  std::shared_ptr<CTagHistory> history;       // the layer tags that shaped each layer id
  // A registered message layer by name ("~name" ids); null when there is none.
  std::function<IDisplayObject*(const std::string& name)> findMessageLayer;
  std::shared_ptr<CFileFactory> files;              // game files, loose first, then the archives (movies)
  // UI objects by id (sliders), updated and drawn after the tree, and the text
  // field of a running "ime" input, drawn above them.
  std::map<std::string, std::shared_ptr<IDisplayObject>> uiObjects;
  std::shared_ptr<IDisplayObject> textField;
  // Is the game window in full-screen mode? (Unset: never.)
  std::function<bool()> isFullscreen;
};

// Creates the transition state and the tag history of a context whose factories,
// loaders, renderer and screen size are set.
void InitGraphicsContext(CGraphicsContext& context);

}  // namespace virelle
