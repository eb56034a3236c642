#pragma once
// Glyphs of a font installed on the machine, found by face name and rendered with
// FreeType.
#include "text/CFont.h"
#include "text/FreeTypeFace.h"

namespace virelle {

class CSystemFont : public CFont {
 public:
  // `face` in the text's encoding.
  bool SelectFont(const std::string& face, int charset, int size, bool bold, bool italic,
                  bool monochrome) override;
  bool GetGlyph(std::uint32_t code, CGlyph& glyph) override;
  bool GetVerticalGlyph(std::uint32_t code, CGlyph& glyph) override;

  // The font file of the current selection (empty before one succeeded).
  const std::string& GetFontFile() const { return file_; }

 private:
  // True when rendering failed or left a cell without size.
  static bool Unusable(bool failed, const CGlyph& glyph) { return failed || glyph.advance < 1 || glyph.height < 1; }

  CFreeTypeFace face_;
  std::string file_;
  bool monochrome_ = false;
};

}  // namespace virelle
