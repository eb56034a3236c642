/*
 * Turns tag attribute strings into display-object settings: numbers go through the decimal-prefix
 * parser, scales are percents converted to 16.16, flags are true for any value but "0", and
 * malformed clips or unknown modes are skipped.
 */
#include "graphics/DisplayAttributes.h"

#include <climits>
#include <cstdint>
#include <vector>

#include "system/CIni.h"

namespace virelle {

int ParseDecimalPrefix(const std::string& text) { return DecimalPrefix(text); }

int PercentToFixed(int percent) {
  const std::int64_t p = percent;
  // Whole hundreds and the remainder are converted apart in 64 bits: 33 gives 0 + 33*65536/100 =
  // 21626 (0x547A), and -50 gives 0 + -3276800/100 = -32768; results beyond int are clamped.
  const std::int64_t fixed = (p / 100) * 65536 + (p % 100) * 65536 / 100;
  if (fixed > INT_MAX) return INT_MAX;
  if (fixed < INT_MIN) return INT_MIN;
  return static_cast<int>(fixed);
}

int LayerModeFromName(const std::string& name) {
  if (name == "normal") return LAYERMODE_NORMAL;
  if (name == "add") return LAYERMODE_ADD;
  if (name == "screen") return LAYERMODE_SCREEN;
  if (name == "multiply") return LAYERMODE_MULTIPLY;
  return -1;
}

namespace {

std::vector<std::string> SplitAtComma(const std::string& text) {
  std::vector<std::string> items;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    // When no comma remains, npos - start takes the rest, so "1,2,,4" yields four items with an
    // empty third, and there is always at least one item.
    items.push_back(text.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return items;
}

}  // namespace

void ApplyDisplayAttributes(IDisplayObject& object, const CScriptBlock::Attributes& attributes) {
  auto find = [&](const char* name) -> const std::string* {
    auto it = attributes.find(name);
    return it == attributes.end() ? nullptr : &it->second;
  };
  if (auto v = find("left")) object.SetLeft(ParseDecimalPrefix(*v));
  if (auto v = find("top")) object.SetTop(ParseDecimalPrefix(*v));
  if (auto v = find("alpha")) object.SetAlpha(ParseDecimalPrefix(*v));
  if (auto v = find("anchorx")) object.SetAnchorX(ParseDecimalPrefix(*v));
  if (auto v = find("anchory")) object.SetAnchorY(ParseDecimalPrefix(*v));
  if (auto v = find("rotate")) object.SetRotate(ParseDecimalPrefix(*v));
  if (auto v = find("xscale")) object.SetXScale(PercentToFixed(ParseDecimalPrefix(*v)));
  if (auto v = find("yscale")) object.SetYScale(PercentToFixed(ParseDecimalPrefix(*v)));
  // Flags compare the text exactly, so "false" or " 0" still read as true.
  if (auto v = find("reversex")) object.SetReverseX(*v != "0");
  if (auto v = find("reversey")) object.SetReverseY(*v != "0");
  if (auto v = find("visible")) object.SetVisible(*v != "0");
  if (auto v = find("clip")) {
    const std::vector<std::string> items = SplitAtComma(*v);
    // Any count but four leaves the clip unchanged.
    if (items.size() == 4) {
      object.SetClip(CRect(ParseDecimalPrefix(items[0]), ParseDecimalPrefix(items[1]), ParseDecimalPrefix(items[2]),
                           ParseDecimalPrefix(items[3]), true));
    }
  }
  if (auto v = find("layermode")) {
    const int mode = LayerModeFromName(*v);
    if (mode >= 0) object.SetLayerMode(mode);
  }
}

}  // namespace virelle
