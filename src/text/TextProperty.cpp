/*
 * Implements the text property set: defaults, line metrics, equality, save and load, and the two
 * text forms used by font tags. LoadAttributes parses tag attribute strings into fields. Scales
 * are read as percent and stored as 16.16 fixed point. ToText writes the fields back in the same
 * key and value form, turning fixed point into percent with FixedToPercent and numeric codes into
 * names through the Name tables. Save and Load pair each field with a numeric tag, so both must
 * keep the same field-to-tag pairs.
 */
#include "text/TextProperty.h"

#include <cstdio>
#include <tuple>

#include "encoding/LocalText.h"
#include "graphics/DisplayAttributes.h"
#include "save/CSerializer.h"
#include "system/CIni.h"

namespace virelle {
namespace {

// Converted by LocalText into the charset given to the constructor before it is stored in face.
constexpr const char* kDefaultFace = "ＭＳ ゴシック";

struct Name {
  const char* name;
  int value;
};
// Tables between attribute names and numeric codes; for kLayerModes and kAligns the first entry is
// also what NameOf gives for an unlisted code, so layermode 3 is written as "normal".
constexpr Name kLayerModes[] = {{"normal", 0}, {"add", 1}, {"multiply", 2}, {"screen", 4}};
constexpr Name kAligns[] = {{"left", 0}, {"center", 1}, {"right", 2}, {"equalize", 3}};
// The last entry sets two bits at once; ToText walks only the first seven single-bit entries, so
// it writes shadow and outline as separate names.
constexpr Name kStyles[] = {{"single", STYLE_SINGLE},   {"shadow", STYLE_SHADOW},       {"outline", STYLE_OUTLINE},
                            {"bold", STYLE_BOLD},       {"italic", STYLE_ITALIC},       {"underline", STYLE_UNDERLINE},
                            {"strikeout", STYLE_STRIKEOUT}, {"outline_shadow", STYLE_SHADOW | STYLE_OUTLINE}};

// Reads hex digits after optional leading blanks and an optional 0x or 0X, stopping at the first
// non-hex character; " 0xFF00zz" gives 0xFF00, while an empty or digitless string gives 0. Digits
// beyond the eighth shift the high ones out of the 32-bit result.
std::uint32_t HexValue(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (text.compare(i, 2, "0x") == 0 || text.compare(i, 2, "0X") == 0) i += 2;
  std::uint32_t v = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else break;
    v = (v << 4) | static_cast<std::uint32_t>(d);
  }
  return v;
}

// Linear search; returns the first table entry's name when no entry has the value.
template <std::size_t N>
const char* NameOf(const Name (&names)[N], int value) {
  for (const Name& n : names)
    if (n.value == value) return n.name;
  return names[0].name;
}

}  // namespace

// Converts 16.16 fixed point to percent: the integer part times 100 plus the fraction, where (f *
// 25) >> 14 equals f * 100 / 65536. For 0x18000 (1.5): 1 * 100 + (0x8000 * 25 >> 14) = 100 + 50 =
// 150.
std::int32_t FixedToPercent(std::int32_t v) { return (v >> 16) * 100 + ((v & 0xFFFF) * 25 >> 14); }

// rubyface is initialised from face, which works only because face is declared before it.
CProperty::CProperty(int charset) : face(LocalText(kDefaultFace, charset)), rubyface(face) {}

// With the defaults this is 8 + 0 + 0 + 24 + 0 = 32; shadow and outline together add 6, giving 38.
int CProperty::LineHeight() const {
  return rubysize + spacetop + spacemiddle + size + spacebottom + ((style & STYLE_SHADOW) ? 2 : 0) +
         ((style & STYLE_OUTLINE) ? 4 : 0);
}

// Lexicographic tuple equality over every stored property, including both faces compared as
// strings.
bool CProperty::operator==(const CProperty& o) const {
  auto tie = [](const CProperty& p) {
    return std::tie(p.left, p.top, p.width, p.height, p.entireanchorx, p.entireanchory, p.anchorcenter, p.entirealpha,
                    p.entirexscale, p.entireyscale, p.entirerotate, p.layermode, p.visible, p.alpha, p.xscale, p.yscale,
                    p.rotate, p.face, p.rubyface, p.size, p.rubysize, p.spacetop, p.spacemiddle, p.spacebottom,
                    p.kerning, p.rubykerning, p.color, p.shadowcolor, p.outlinecolor, p.align, p.style, p.vertical,
                    p.hung);
  };
  return tie(*this) == tie(o);
}

// Each value is written with a numeric tag; the write order differs from tag order (tag 10 comes
// before tags 7 to 9), and Load reads in this same order with the same tags.
void CProperty::Save(CSerializer& s) const {
  s.Write(left, 3);
  s.Write(top, 4);
  s.Write(width, 5);
  s.Write(height, 6);
  s.Write(entirealpha, 10);
  s.Write(entireanchorx, 7);
  s.Write(entireanchory, 8);
  s.Write(anchorcenter, 9);
  s.Write(entirexscale, 11);
  s.Write(entireyscale, 12);
  s.Write(entirerotate, 13);
  s.Write(layermode, 14);
  s.Write(visible, 15);
  s.Write(alpha, 16);
  s.Write(xscale, 17);
  s.Write(yscale, 18);
  s.Write(rotate, 19);
  s.Write(face, 1);
  s.Write(rubyface, 2);
  s.Write(size, 20);
  s.Write(rubysize, 21);
  s.Write(spacetop, 22);
  s.Write(spacemiddle, 23);
  s.Write(spacebottom, 24);
  s.Write(kerning, 33);
  s.Write(rubykerning, 34);
  s.Write(color, 25);
  s.Write(shadowcolor, 26);
  s.Write(outlinecolor, 27);
  s.Write(align, 28);
  s.Write(style, 29);
  s.Write(vertical, 30);
  s.Write(hung, 31);
}

// Must mirror Save: a field added to one needs the same tag in the other.
void CProperty::Load(CSerializer& s) {
  s.Read(left, 3);
  s.Read(top, 4);
  s.Read(width, 5);
  s.Read(height, 6);
  s.Read(entirealpha, 10);
  s.Read(entireanchorx, 7);
  s.Read(entireanchory, 8);
  s.Read(anchorcenter, 9);
  s.Read(entirexscale, 11);
  s.Read(entireyscale, 12);
  s.Read(entirerotate, 13);
  s.Read(layermode, 14);
  s.Read(visible, 15);
  s.Read(alpha, 16);
  s.Read(xscale, 17);
  s.Read(yscale, 18);
  s.Read(rotate, 19);
  s.Read(face, 1);
  s.Read(rubyface, 2);
  s.Read(size, 20);
  s.Read(rubysize, 21);
  s.Read(spacetop, 22);
  s.Read(spacemiddle, 23);
  s.Read(spacebottom, 24);
  s.Read(kerning, 33);
  s.Read(rubykerning, 34);
  s.Read(color, 25);
  s.Read(shadowcolor, 26);
  s.Read(outlinecolor, 27);
  s.Read(align, 28);
  s.Read(style, 29);
  s.Read(vertical, 30);
  s.Read(hung, 31);
}

// Absent attributes leave fields as they were, so a tag changes only what it names.
void CFontProperty::LoadAttributes(const Attributes& a) {
  auto find = [&a](const char* key) -> const std::string* {
    auto it = a.find(key);
    return it == a.end() ? nullptr : &it->second;
  };
  struct IntField {
    const char* key;
    std::int32_t* field;
  };
  const IntField ints[] = {{"left", &left},
                           {"top", &top},
                           {"width", &width},
                           {"height", &height},
                           {"entireanchorx", &entireanchorx},
                           {"entireanchory", &entireanchory},
                           {"entirealpha", &entirealpha},
                           {"entirerotate", &entirerotate},
                           {"alpha", &alpha},
                           {"rotate", &rotate},
                           {"spacetop", &spacetop},
                           {"spacemiddle", &spacemiddle},
                           {"spacebottom", &spacebottom},
                           {"kerning", &kerning},
                           {"rubykerning", &rubykerning}};
  // Plain integers, each parsed with DecimalPrefix.
  for (const IntField& f : ints)
    if (const std::string* v = find(f.key)) *f.field = DecimalPrefix(*v);
  const IntField scales[] = {
      {"entirexscale", &entirexscale}, {"entireyscale", &entireyscale}, {"xscale", &xscale}, {"yscale", &yscale}};
  // Scales arrive as percent and are stored as fixed point via PercentToFixed; ToText turns them
  // back with FixedToPercent.
  for (const IntField& f : scales)
    if (const std::string* v = find(f.key)) *f.field = PercentToFixed(DecimalPrefix(*v));
  // Narrowed to 8 bits, so values outside 0..255 wrap.
  if (const std::string* v = find("size")) size = static_cast<std::uint8_t>(DecimalPrefix(*v));
  if (const std::string* v = find("rubysize")) rubysize = static_cast<std::uint8_t>(DecimalPrefix(*v));
  // Colours go through HexValue, so "0xFF0000" and "FF0000" both give 0xFF0000.
  if (const std::string* v = find("color")) color = HexValue(*v);
  if (const std::string* v = find("shadowcolor")) shadowcolor = HexValue(*v);
  if (const std::string* v = find("outlinecolor")) outlinecolor = HexValue(*v);
  if (const std::string* v = find("face")) face = *v;
  if (const std::string* v = find("rubyface")) rubyface = *v;
  const std::pair<const char*, bool*> flags[] = {
      {"anchorcenter", &anchorcenter}, {"visible", &visible}, {"vertical", &vertical}, {"hung", &hung}};
  // A flag is true for any nonzero decimal prefix.
  for (const auto& [key, field] : flags)
    if (const std::string* v = find(key)) *field = DecimalPrefix(*v) != 0;
  // A negative result from LayerModeFromName counts as unknown and leaves layermode unchanged.
  if (const std::string* v = find("layermode")) {
    const int mode = LayerModeFromName(*v);
    if (mode >= 0) layermode = mode;
  }
  // An unknown align name leaves align unchanged.
  if (const std::string* v = find("align")) {
    for (const Name& n : kAligns)
      if (*v == n.name) align = n.value;
  }
  // Comma-separated names are trimmed and ORed into the existing style, so a tag adds bits but
  // never clears them; "bold, italic" adds 0x08 | 0x10 = 0x18. Unknown names are ignored.
  if (const std::string* v = find("style")) {
    std::size_t start = 0;
    // The <= lets the piece after the last comma be read: with no comma left, comma becomes size
    // and start moves to size + 1, ending the loop.
    while (start <= v->size()) {
      std::size_t comma = v->find(',', start);
      if (comma == std::string::npos) comma = v->size();
      const std::string name = TrimBlanks(std::string_view(*v).substr(start, comma - start));
      for (const Name& n : kStyles)
        if (name == n.name) style |= n.value;
      start = comma + 1;
    }
  }
}

// Builds "font" followed by key,value pairs in a fixed order, each pair joined by plain commas.
std::string CFontProperty::ToText() const {
  std::string out = "font";
  auto add = [&out](const char* key, const std::string& value) { out += std::string(",") + key + "," + value; };
  const std::pair<const char*, std::int32_t> ints[] = {
      {"left", left},       {"top", top},           {"width", width},           {"height", height},
      {"entirealpha", entirealpha}, {"entireanchorx", entireanchorx}, {"entireanchory", entireanchory},
      {"entirerotate", entirerotate}, {"alpha", alpha}, {"rotate", rotate}, {"size", size}, {"rubysize", rubysize},
      {"spacetop", spacetop}, {"spacemiddle", spacemiddle}, {"spacebottom", spacebottom}, {"kerning", kerning},
      {"rubykerning", rubykerning}};
  // size and rubysize are widened from 8 bits and printed as decimal.
  for (const auto& [key, v] : ints) add(key, std::to_string(v));
  const std::pair<const char*, std::int32_t> scales[] = {
      {"entirexscale", entirexscale}, {"entireyscale", entireyscale}, {"xscale", xscale}, {"yscale", yscale}};
  for (const auto& [key, v] : scales) add(key, std::to_string(FixedToPercent(v)));
  char hex[24];
  const std::pair<const char*, std::uint32_t> colours[] = {
      {"color", color}, {"shadowcolor", shadowcolor}, {"outlinecolor", outlinecolor}};
  for (const auto& [key, v] : colours) {
    // Upper-case hex with a 0x prefix, so 0xFFFFFF prints as "0xFFFFFF"; 24 bytes hold any 32-bit
    // value.
    std::snprintf(hex, sizeof hex, "0x%lX", static_cast<unsigned long>(v));
    add(key, hex);
  }
  add("face", face);
  add("rubyface", rubyface);
  const std::pair<const char*, bool> flags[] = {
      {"anchorcenter", anchorcenter}, {"visible", visible}, {"vertical", vertical}, {"hung", hung}};
  for (const auto& [key, v] : flags) add(key, v ? "1" : "0");
  // Unlisted codes print as the table's first name.
  add("layermode", NameOf(kLayerModes, layermode));
  add("align", NameOf(kAligns, align));
  std::string styles;
  // Walks only the seven single-bit entries and joins names with a backslash before the comma, so
  // shadow plus outline prints as "shadow\,outline"; an empty style prints an empty value.
  for (int i = 0; i < 7; ++i) {
    if (!(style & kStyles[i].value)) continue;
    if (!styles.empty()) styles += "\\,";
    styles += kStyles[i].name;
  }
  add("style", styles);
  return out;
}

}  // namespace virelle
