#pragma once
// The registry of image loaders: turns an image name into pixels. It picks loaders
// by extension, falls back to every loader, and lets scripts omit the extension.
#include <functional>
#include <memory>

#include "graphics/IGraphicLoader.h"

namespace virelle {

class CGraphicLoaders : public IGraphicLoader {
 public:
  // Reads a whole file of the game data by name; true when it cannot be opened.
  using FileReader = std::function<bool(const std::string& name, std::vector<std::uint8_t>& bytes)>;

  explicit CGraphicLoaders(FileReader reader) : reader_(std::move(reader)) {}

  void GetExtensions(std::vector<std::string>&) const override {}
  // Asks each loader in order; the first success wins.
  bool Load(ISurface* surface, const std::uint8_t* data, std::size_t size) override;
  void AddLoader(std::unique_ptr<IGraphicLoader> loader) { loaders_.push_back(std::move(loader)); }
  // true on failure.
  bool LoadByName(ISurface* surface, const std::string& name);

 private:
  FileReader reader_;
  std::vector<std::unique_ptr<IGraphicLoader>> loaders_;
};

// The text after the last '.' of the file name, empty when there is none.
std::string ImageExtension(const std::string& name);

}  // namespace virelle
