#pragma once
// The installed font families a game can choose from ("get_font" of the var tag).
//
// Fonts are those fontconfig lists for the Japanese language with TrueType or CFF
// outlines, in fontconfig's order, each family once under its Japanese name when it
// has one. Fontconfig knows no "@" vertical-writing faces; a vertical listing names
// "@" + family for the families whose fonts carry vertical layout tables (vertical
// metrics or a vertical glyph substitution), the fonts a game can set vertically; the
// font renderer takes such a name as the vertical-writing face of the family.
#include <string>
#include <vector>

namespace virelle {

class CVarTag;

// Family names in UTF-8: fixed-pitch families only with `monospace`; only the "@"
// names with `vertical`, only the others without.
std::vector<std::string> ListFontFamilies(bool monospace, bool vertical);

// Adds "get_font" ("monospace", "vertical"): the names of ListFontFamilies in the
// game's character set as the array N (N.0, N.1, ... and N.size).
void RegisterFontFunctions(CVarTag& var);

}  // namespace virelle
