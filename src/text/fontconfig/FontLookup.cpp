/*
 * Resolves font family names to installed font files through fontconfig and lists installed fonts.
 * FindSystemFont first asks for the exact family. If that fails, it tries fixed substitute lists
 * for certain Japanese face names, and each substitute must also cover kana. Every outcome,
 * failures included, is cached by family, bold and italic until ResetSystemFontLookup. The
 * matching helpers return true on failure, and family names are compared after Squeeze.
 */
#include "text/fontconfig/FontLookup.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

namespace virelle {
namespace {

using Key = std::tuple<std::string, bool, bool>;

// A function-local static, so the cache exists before its first use; each entry holds the failure
// flag and the match.
std::map<Key, std::pair<bool, SystemFontMatch>>& MatchCache() {
  static std::map<Key, std::pair<bool, SystemFontMatch>> cache;
  return cache;
}

// FcInit is retried on each call until it succeeds once; nullptr means no config, and every lookup
// then fails.
FcConfig* Config() {
  static bool initialised = false;
  if (!initialised) initialised = FcInit() != FcFalse;
  return initialised ? FcConfigGetCurrent() : nullptr;
}

// ASCII only; the bytes of multibyte UTF-8 characters are left as they are.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Strips ASCII and full-width blanks and lower-cases ASCII, so "ＭＳ ゴシック" and "ＭＳゴシック" compare equal.
std::string Squeeze(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == ' ') continue;
    // Skips a three-byte sequence: i += 2 plus the loop's ++i.
    if (s.compare(i, 3, "\xE3\x80\x80") == 0) { i += 2; continue; }
    out += s[i];
  }
  return Lower(out);
}

// Checks every family name the font lists, not only the first.
bool FamilyOf(FcPattern* pattern, const std::string& wanted) {
  FcChar8* name = nullptr;
  for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &name) == FcResultMatch; ++i)
    if (Squeeze(reinterpret_cast<const char*>(name)) == Squeeze(wanted)) return true;
  return false;
}

bool Covers(FcPattern* pattern, FcChar32 ch) {
  FcCharSet* set = nullptr;
  return FcPatternGetCharSet(pattern, FC_CHARSET, 0, &set) == FcResultMatch && FcCharSetHasChar(set, ch);
}

// Asks fontconfig for `family`; true unless the returned font carries that family
// (and, when `kana`, covers hiragana).
bool Match(const std::string& family, bool bold, bool italic, bool kana, SystemFontMatch& out) {
  FcConfig* config = Config();
  // No config or no pattern counts as a failure.
  if (!config) return true;
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return true;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  // The language, weight and slant steer which font fontconfig picks.
  FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  // FcFontMatch returns a closest font even when the family is absent, which is why the family
  // check below is needed.
  FcPattern* found = FcFontMatch(config, pattern, &result);
  FcPatternDestroy(pattern);
  if (!found) return true;
  bool failed = !FamilyOf(found, family) || (kana && !Covers(found, 0x3042));
  FcChar8* file = nullptr;
  // On failure out is left untouched.
  if (!failed && FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch) {
    out.file = reinterpret_cast<const char*>(file);
    int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(found, FC_INDEX, 0, &index);
    FcPatternGetInteger(found, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(found, FC_SLANT, 0, &slant);
    out.index = index;
    out.family = family;
    // Weights from demibold upward count as bold; any slant other than roman counts as italic.
    out.bold = weight >= FC_WEIGHT_DEMIBOLD;
    out.italic = slant != FC_SLANT_ROMAN;
  } else {
    failed = true;
  }
  FcPatternDestroy(found);
  return failed;
}

// Calls `visit` for every font fontconfig lists, in its order; with `lang`, only
// the fonts that cover that language.
template <class Visit>
void ForEachListedFont(const char* lang, Visit visit) {
  // With no config, visit is never called.
  FcConfig* config = Config();
  if (!config) return;
  FcPattern* pattern = FcPatternCreate();
  if (pattern && lang) FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(lang));
  // Only these properties are fetched for each listed font.
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_FILE, FC_INDEX, FC_SPACING, FC_FONTFORMAT,
                                          FC_OUTLINE, nullptr);
  FcFontSet* fonts = pattern && objects ? FcFontList(config, pattern, objects) : nullptr;
  if (fonts) {
    for (int i = 0; i < fonts->nfont; ++i) visit(fonts->fonts[i]);
    FcFontSetDestroy(fonts);
  }
  if (objects) FcObjectSetDestroy(objects);
  if (pattern) FcPatternDestroy(pattern);
}

}  // namespace

// Keys are stored squeezed and the input is squeezed before lookup, so spaces and ASCII capitals
// in the name do not matter; full-width letters are not lower-cased, so they need their own keys.
// An unknown name gives an empty list.
std::vector<std::string> WindowsFaceSubstitutes(const std::string& family) {
  static const std::vector<std::string> kGothic = {"IPAGothic", "IPAexGothic", "Noto Sans CJK JP", "VL Gothic", "TakaoGothic"};
  static const std::vector<std::string> kPGothic = {"IPAPGothic", "IPAexGothic", "IPAGothic", "Noto Sans CJK JP", "VL PGothic", "TakaoPGothic"};
  static const std::vector<std::string> kMincho = {"IPAMincho", "IPAexMincho", "Noto Serif CJK JP", "TakaoMincho"};
  static const std::vector<std::string> kPMincho = {"IPAPMincho", "IPAexMincho", "IPAMincho", "Noto Serif CJK JP", "TakaoPMincho"};
  static const std::map<std::string, const std::vector<std::string>*> kFaces = {
      {"msgothic", &kGothic}, {"ＭＳゴシック", &kGothic}, {"msゴシック", &kGothic},
      {"msuigothic", &kPGothic}, {"mspgothic", &kPGothic}, {"ＭＳＰゴシック", &kPGothic}, {"mspゴシック", &kPGothic},
      {"meiryo", &kPGothic}, {"メイリオ", &kPGothic}, {"meiryoui", &kPGothic},
      {"yugothic", &kPGothic}, {"游ゴシック", &kPGothic},
      {"msmincho", &kMincho}, {"ＭＳ明朝", &kMincho}, {"ms明朝", &kMincho},
      {"mspmincho", &kPMincho}, {"ＭＳＰ明朝", &kPMincho}, {"msp明朝", &kPMincho},
      {"yumincho", &kPMincho}, {"游明朝", &kPMincho},
  };
  auto it = kFaces.find(Squeeze(family));
  return it == kFaces.end() ? std::vector<std::string>{} : *it->second;
}

bool FindSystemFont(const std::string& family, bool bold, bool italic, SystemFontMatch& match) {
  // An empty family is a failure and is not cached.
  if (family.empty()) return true;
  const Key key{family, bold, italic};
  auto known = MatchCache().find(key);
  if (known != MatchCache().end()) {
    // A cached failure also copies back the match stored with it.
    match = known->second.second;
    return known->second.first;
  }
  bool failed = Match(family, bold, italic, false, match);
  if (failed) {
    // Substitutes are tried in list order, and the first that passes wins.
    for (const std::string& candidate : WindowsFaceSubstitutes(family)) {
      if (!Match(candidate, bold, italic, true, match)) {
        failed = false;
        break;
      }
    }
  }
  // Failures are cached too, so a missing family costs one fontconfig query per style until reset.
  MatchCache()[key] = {failed, match};
  return failed;
}

std::vector<std::string> ListSystemFontFamilies() {
  std::set<std::string> names;
  // Only each font's first family name is used; the set drops duplicates and sorts the result.
  ForEachListedFont(nullptr, [&names](FcPattern* font) {
    FcChar8* name = nullptr;
    if (FcPatternGetString(font, FC_FAMILY, 0, &name) == FcResultMatch) names.insert(reinterpret_cast<const char*>(name));
  });
  return {names.begin(), names.end()};
}

std::vector<InstalledFont> ListJapaneseFonts() {
  std::vector<InstalledFont> list;
  ForEachListedFont("ja", [&list](FcPattern* font) {
    FcChar8* text = nullptr;
    // Fonts without a format value are skipped.
    if (FcPatternGetString(font, FC_FONTFORMAT, 0, &text) != FcResultMatch) return;
    const std::string format = reinterpret_cast<const char*>(text);
    if (format != "TrueType" && format != "CFF") return;  // outline fonts only
    FcBool outline = FcFalse;
    // A font with no outline value is kept; only an explicit false skips it.
    if (FcPatternGetBool(font, FC_OUTLINE, 0, &outline) == FcResultMatch && !outline) return;
    InstalledFont entry;
    // The first family name fills both fields; a name tagged with the "ja" language then replaces
    // japaneseFamily and ends the search.
    for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &text) == FcResultMatch; ++i) {
      const std::string family = reinterpret_cast<const char*>(text);
      if (i == 0) entry.family = entry.japaneseFamily = family;
      FcChar8* lang = nullptr;
      if (FcPatternGetString(font, FC_FAMILYLANG, i, &lang) == FcResultMatch &&
          std::string(reinterpret_cast<const char*>(lang)) == "ja") {
        entry.japaneseFamily = family;
        break;
      }
    }
    if (entry.family.empty() || FcPatternGetString(font, FC_FILE, 0, &text) != FcResultMatch) return;
    entry.file = reinterpret_cast<const char*>(text);
    FcPatternGetInteger(font, FC_INDEX, 0, &entry.index);
    int spacing = FC_PROPORTIONAL;
    FcPatternGetInteger(font, FC_SPACING, 0, &spacing);
    // Dual-width, monospaced and character-cell spacing count as fixed pitch; a missing value
    // stays proportional.
    entry.fixedPitch = spacing == FC_DUAL || spacing == FC_MONO || spacing == FC_CHARCELL;
    list.push_back(std::move(entry));
  });
  return list;
}

// Drops cached results and has fontconfig reread its configuration; Config() fetches the current
// config on each call, so later lookups use the new one.
void ResetSystemFontLookup() {
  MatchCache().clear();
  if (Config()) FcInitReinitialize();
}

}  // namespace virelle
