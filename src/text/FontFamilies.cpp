/*
 * Lists the installed Japanese font families for the var tag's "get_font". Families walks
 * ListJapaneseFonts, drops fonts that are not fixed-pitch when monospace is asked and fonts
 * without vertical layout when vertical is asked, prefixes "@" for vertical, and keeps each name
 * once in first-seen order. ListFontFamilies names each font by its Japanese family in UTF-8. The
 * registered function instead names it in the game's character set through LocalFamily, and writes
 * the list as an array variable.
 */
#include "text/FontFamilies.h"

#include <algorithm>
#include <map>
#include <utility>

#include "encoding/LocalText.h"
#include "text/FreeTypeFace.h"
#include "text/fontconfig/FontLookup.h"
#include "variable/CVarTag.h"

namespace virelle {
namespace {

// Opening a font to look at its tables is slow; fonts do not change while the game runs.
bool IsVertical(const InstalledFont& font) {
  // Keyed by file and face index; each entry is filled on the first question and never cleared.
  static std::map<std::pair<std::string, int>, bool> known;
  auto key = std::make_pair(font.file, font.index);
  auto it = known.find(key);
  if (it == known.end()) it = known.emplace(key, HasVerticalLayout(font.file, font.index)).first;
  return it->second;
}

// The family's Japanese name when the game's character set can hold it, else its first name.
std::string LocalFamily(const InstalledFont& font, int charset) {
  std::string name = LocalText(font.japaneseFamily, charset);
  // Converting back to terminal text shows whether the charset lost characters; a mismatch falls
  // back to the plain family name.
  if (ToTerminalText(name, charset) == font.japaneseFamily) return name;
  return LocalText(font.family, charset);
}

template <class NameOf>
std::vector<std::string> Families(bool monospace, bool vertical, NameOf nameOf) {
  std::vector<std::string> names;
  for (const InstalledFont& font : ListJapaneseFonts()) {
    if (monospace && !font.fixedPitch) continue;
    if (vertical && !IsVertical(font)) continue;
    std::string name = (vertical ? "@" : "") + nameOf(font);
    // A linear search keeps fontconfig's order, and several fonts of one family give one name.
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
  }
  return names;
}

}  // namespace

std::vector<std::string> ListFontFamilies(bool monospace, bool vertical) {
  return Families(monospace, vertical, [](const InstalledFont& font) { return font.japaneseFamily; });
}

void RegisterFontFunctions(CVarTag& var) {
  var.Register("get_font", [](const CVarTag::Attributes& a, const std::string& name, CVarTag::Context& c) {
    const std::vector<std::string> names = Families(CVarTag::Flag(a, "monospace"), CVarTag::Flag(a, "vertical"),
                                                    [&c](const InstalledFont& font) { return LocalFamily(font, c.charset); });
    for (std::size_t i = 0; i < names.size(); ++i) c.variables.SetString(name + "." + std::to_string(i), names[i]);
    c.variables.SetInt(name + ".size", static_cast<int>(names.size()));
  });
}

}  // namespace virelle
