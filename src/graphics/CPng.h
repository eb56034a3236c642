#pragma once
// PNG decoding and writing with libpng. Decoded pixels are B, G, R(, A) in the
// surface layout; grey images become format 0, RGB and palette images format 1,
// images with an alpha channel format 2.
#include <map>
#include <string>

#include "graphics/IGraphicLoader.h"

namespace virelle {

class CPng : public IGraphicLoader {
 public:
  using TextMap = std::map<std::string, std::string>;

  void GetExtensions(std::vector<std::string>& extensions) const override;
  // With a null surface only the header and the text chunks are read.
  bool Load(ISurface* surface, const std::uint8_t* data, std::size_t size) override;
  // Encodes the surface (formats 0, 1 and 2) into `out`; true on failure.
  bool SaveWithText(ISurface& surface, std::vector<std::uint8_t>& out, int level, const TextMap& texts);
  bool Save(ISurface& surface, std::vector<std::uint8_t>& out, int level) {
    return SaveWithText(surface, out, level, TextMap());
  }
  // Keyword -> text of the last decoded image.
  const TextMap& GetTexts() const { return texts_; }

 private:
  TextMap texts_;
};

}  // namespace virelle
