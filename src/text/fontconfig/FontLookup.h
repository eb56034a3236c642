#pragma once
// Finding installed fonts by family name through fontconfig. Fontconfig never
// fails a match (it substitutes the closest font it has), so a result counts only
// when its family is the one asked for; the face names Windows games use map to an
// installed Japanese font of the same kind (gothic or mincho) that covers kana.
#include <string>
#include <vector>

namespace virelle {

struct SystemFontMatch {
  std::string file;
  int index = 0;
  std::string family;
  bool bold = false;    // the font itself is bold
  bool italic = false;  // the font itself is slanted
};

// `family` in UTF-8. True when no installed font fits.
bool FindSystemFont(const std::string& family, bool bold, bool italic, SystemFontMatch& match);

// The installed Japanese families tried for a Windows face name, best first; empty
// when the name is not one of the known Windows faces.
std::vector<std::string> WindowsFaceSubstitutes(const std::string& family);

// Every installed family name (first name of each font), sorted, without duplicates.
std::vector<std::string> ListSystemFontFamilies();

// One installed outline font (TrueType or CFF outlines) that covers Japanese.
struct InstalledFont {
  std::string family;          // first family name
  std::string japaneseFamily;  // the family's Japanese name, else `family`
  std::string file;
  int index = 0;
  // Fixed pitch as Windows counts it: fontconfig's mono and char-cell spacing and the
  // dual width of CJK fonts (half-width Latin beside full-width kana and kanji).
  bool fixedPitch = false;
};

// Every installed outline font covering the "ja" language, in fontconfig's listing
// order (one entry per font file and face index).
std::vector<InstalledFont> ListJapaneseFonts();

// Forgets remembered matches and reloads the configuration (FONTCONFIG_FILE).
void ResetSystemFontLookup();

}  // namespace virelle
