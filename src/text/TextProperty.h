#pragma once
// The text property set: faces, sizes, spacing, colours, alignment, style and the
// transforms of whole blocks and single characters. Font tags load it from
// attributes, the "get_font" function shows its text form, saves store it.
#include <cstdint>
#include <map>
#include <string>

#include "save/ISerializable.h"
#include "script/CScriptBlock.h"

namespace virelle {

enum ETextAlign : int { ALIGN_LEFT = 0, ALIGN_CENTER = 1, ALIGN_RIGHT = 2, ALIGN_EQUALIZE = 3 };

enum ETextStyle : int {
  STYLE_SINGLE = 0x01,
  STYLE_SHADOW = 0x02,
  STYLE_OUTLINE = 0x04,
  STYLE_BOLD = 0x08,
  STYLE_ITALIC = 0x10,
  STYLE_UNDERLINE = 0x20,
  STYLE_STRIKEOUT = 0x40,
};

class CProperty : public ISerializable {
 public:
  static constexpr int kUnitScale = 0x10000;

  // The default faces are written in the text's encoding.
  explicit CProperty(int charset = 0);

  void Save(CSerializer& serializer) const override;
  void Load(CSerializer& serializer) override;
  bool operator==(const CProperty& other) const;

  // Height of a block or an empty line: rubysize + spacetop + spacemiddle + size +
  // spacebottom, plus 2 with shadow and 4 with outline.
  int LineHeight() const;
  // Extra pixels of the shadow and outline passes above the base row.
  int StyleTopOffset() const { return ((style & STYLE_SHADOW) ? 1 : 0) + ((style & STYLE_OUTLINE) ? 2 : 0); }

  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = 640;
  std::int32_t height = 480;
  std::int32_t entireanchorx = 0;
  std::int32_t entireanchory = 0;
  bool anchorcenter = true;
  std::int32_t entirealpha = 255;
  std::int32_t entirexscale = kUnitScale;
  std::int32_t entireyscale = kUnitScale;
  std::int32_t entirerotate = 0;
  std::int32_t layermode = 0;
  bool visible = true;
  std::int32_t alpha = 255;
  std::int32_t xscale = kUnitScale;
  std::int32_t yscale = kUnitScale;
  std::int32_t rotate = 0;
  std::string face;
  std::string rubyface;
  std::uint8_t size = 24;
  std::uint8_t rubysize = 8;
  std::int32_t spacetop = 0;
  std::int32_t spacemiddle = 0;
  std::int32_t spacebottom = 0;
  std::int32_t kerning = 0;
  std::int32_t rubykerning = 0;
  std::uint32_t color = 0xFFFFFF;
  std::uint32_t shadowcolor = 0;
  std::uint32_t outlinecolor = 0;
  std::int32_t align = ALIGN_LEFT;
  std::int32_t style = 0;
  bool vertical = false;
  bool hung = true;
};

class CFontProperty : public CProperty {
 public:
  using Attributes = CScriptBlock::Attributes;

  explicit CFontProperty(int charset = 0) : CProperty(charset) {}
  CFontProperty(const CProperty& p) : CProperty(p) {}

  // Overwrites each field whose attribute is present.
  void LoadAttributes(const Attributes& attributes);
  // "font,left,0,top,0,..." (the form the "get_font" function returns).
  std::string ToText() const;
};

// 16.16 as percent: (v >> 16) x 100 + ((v & 0xFFFF) x 25 >> 14).
std::int32_t FixedToPercent(std::int32_t fixed);

}  // namespace virelle
