/*
 * Runs the variable tag's built-in functions against the engine's variable store. Run takes the
 * target name from the "name" attribute; a "data" attribute stores its text directly, otherwise
 * "system" selects a function registered in the constructor, which reads its inputs through Text,
 * Number and Flag and writes results into the context's variables. Arrays are laid out as
 * "name.0", "name.1", … plus "name.size". Context::Log formats messages with the script file and
 * line, and FormatDate fills date patterns.
 */
#include "variable/CVarTag.h"

#include <climits>
#include <cstdio>
#include <ctime>

#include "encoding/Encoding.h"
#include "encoding/LocalText.h"
#include "system/Charset.h"
#include "variable/TextCodec.h"
#include "variable/VariableMessages.h"

namespace virelle {
namespace {

using Attributes = CVarTag::Attributes;
using Context = CVarTag::Context;

// Arrays longer than this are joined only up to this count, so a corrupt ".size" cannot
// make "implode" build a text of gigabytes.
constexpr int kMaxImplodeCount = 1000000;

// Builds an element name, e.g. array "a" and index 2 give "a.2".
std::string Element(std::string_view array, long long index) {
  std::string name(array);
  name += '.';
  name += std::to_string(index);
  return name;
}

// The search resumes after the inserted text, so a replacement that contains `from` is not matched
// again.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
}

// Pads to at least two digits with a leading zero; 7 gives "07", 123 stays "123".
std::string TwoDigits(int value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d", value);
  return buffer;
}

// With "local" only the current scope's own map counts, and no scope means 0; otherwise the
// scope-then-main lookup is used.
void VarExist(const Attributes& a, const std::string& name, Context& c) {
  const std::string_view target = CVarTag::Text(a, "target");
  bool exists;
  if (CVarTag::Flag(a, "local")) {
    CKelVariables* scope = c.variables.GetScope();
    exists = scope && scope->CVariables::Find(target) != nullptr;
  } else {
    exists = c.variables.Find(target) != nullptr;
  }
  c.variables.SetInt(name, exists ? 1 : 0);
}

// Only the size is reset; existing element variables stay in the store.
void Array(const Attributes&, const std::string& name, Context& c) { c.variables.SetInt(name + ".size", 0); }

// When min and max both read as 0 the raw generator value is stored. Otherwise the span is high -
// low + 1, e.g. min 1 and max 6 give span 6 and a nonnegative r lands in 1..6; long long keeps the
// span of the full int range (2^32) from overflowing.
void Random(const Attributes& a, const std::string& name, Context& c) {
  const int r = CVarTag::NextRandom(c.random);
  long long low = CVarTag::Number(a, "min");
  long long high = CVarTag::Number(a, "max");
  if (low == 0 && high == 0) {
    c.variables.SetInt(name, r);
    return;
  }
  if (high < low) std::swap(low, high);  // a reversed range is read the right way round
  const long long value = low + r % (high - low + 1);
  c.variables.SetInt(name, static_cast<int>(value));
}

// Counts bytes, not characters, so a multibyte character adds more than one.
void Length(const Attributes& a, const std::string& name, Context& c) {
  c.variables.SetInt(name, static_cast<int>(CVarTag::Text(a, "source").size()));
}

// A byte offset; an empty search string is found at 0.
void Find(const Attributes& a, const std::string& name, Context& c) {
  const std::size_t pos = CVarTag::Text(a, "source").find(CVarTag::Text(a, "string"));
  c.variables.SetInt(name, pos == std::string_view::npos ? -1 : static_cast<int>(pos));
}

void Substr(const Attributes& a, const std::string& name, Context& c) {
  const std::string_view source = CVarTag::Text(a, "source");
  const long long position = CVarTag::Number(a, "position");
  const long long length = CVarTag::Number(a, "length");
  // Bounds are checked in long long so position + length cannot overflow; e.g. "abcdef" with
  // position 2 and length 3 gives "cde", while position 4 and length 3 reaches 7 > 6, is logged,
  // and leaves the variable untouched.
  if (position < 0 || length < 0 || position + length > static_cast<long long>(source.size())) {
    c.Log(1, messages::kSubstrTooLong);
    return;
  }
  c.variables.SetString(name, source.substr(static_cast<std::size_t>(position), static_cast<std::size_t>(length)));
}

void Implode(const Attributes& a, const std::string& name, Context& c) {
  auto source = a.find("source");
  if (source == a.end()) return;
  const std::string_view delimiter = CVarTag::Text(a, "delimiter", ",");
  // A size of 0 or below joins nothing and stores an empty text; e.g. size 3 with elements "x",
  // "y", "z" gives "x,y,z".
  int count = c.variables.GetInt(source->second + ".size");
  if (count > kMaxImplodeCount) count = kMaxImplodeCount;
  std::string joined;
  for (int i = 0; i < count; ++i) {
    if (i > 0) joined += delimiter;
    joined += c.variables.GetString(Element(source->second, i));
  }
  c.variables.SetString(name, joined);
}

void Explode(const Attributes& a, const std::string& name, Context& c) {
  auto found = a.find("source");
  if (found == a.end()) return;
  const std::string_view source = found->second;
  const std::string_view delimiter = CVarTag::Text(a, "delimiter", ",");
  const std::string_view escape = CVarTag::Text(a, "escape", "\\");
  // Starts with one empty part, so an empty source yields size 1 and an empty element 0.
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < source.size();) {
    const char ch = source[i];
    const std::size_t length = CharLengthAt(source, i, c.charset);
    // Every one-byte character listed in `escape` acts as an escape; multibyte characters never
    // do. An escape before a line feed is just dropped and the line feed is then read normally, so
    // "a,b\,c" splits into "a" and "b,c".
    if (length == 1 && escape.find(ch) != std::string_view::npos) {
      ++i;  // the escape itself is dropped; it makes the next character literal unless that is a line feed
      if (i < source.size() && source[i] != '\n') {
        const std::size_t n = CharLengthAt(source, i, c.charset);
        parts.back().append(source.substr(i, n));
        i += n;
      }
    } else if (!delimiter.empty() && source.substr(i, delimiter.size()) == delimiter) {
      parts.emplace_back();
      i += delimiter.size();
    } else {
      parts.back().append(source.substr(i, length));
      i += length;
    }
  }
  // Elements beyond the new size from an earlier, longer array are not removed.
  for (std::size_t k = 0; k < parts.size(); ++k) c.variables.SetString(Element(name, static_cast<long long>(k)), parts[k]);
  c.variables.SetInt(name + ".size", static_cast<int>(parts.size()));
}

void ConvertEncodingFunction(const Attributes& a, const std::string& name, Context& c) {
  const std::string_view fromName = CVarTag::Text(a, "from");
  const std::string_view toName = CVarTag::Text(a, "to");
  if (fromName.empty() || toName.empty()) {
    c.Log(1, messages::kConvertEncodingMissing);
    return;
  }
  const EEncoding from = EncodingFromName(fromName);
  const EEncoding to = EncodingFromName(toName);
  // The target is checked before the source, and converting to the same encoding is refused; on
  // any error nothing is written.
  if (to == ENCODING_UNKNOWN || to == from) {
    c.Log(1, messages::kConvertEncodingUnknownTo);
    return;
  }
  if (from == ENCODING_UNKNOWN) {
    c.Log(1, messages::kConvertEncodingUnknownFrom);
    return;
  }
  c.variables.SetString(name, ConvertEncoding(CVarTag::Text(a, "source"), from, to));
}

void HmacSha1Base64(const Attributes& a, const std::string& name, Context& c) {
  const std::string_view key = CVarTag::Text(a, "key");
  std::string result;
  // A key under 20 bytes stores an empty text; otherwise the 20-byte SHA-1 digest becomes 28
  // Base64 characters.
  if (key.size() >= 20) {
    const auto digest = HmacSha1(key, CVarTag::Text(a, "message"));
    result = Base64Encode(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
  }
  c.variables.SetString(name, result);
}

void Date(const Attributes&, const std::string& name, Context& c) {
  const std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);
  // If localtime fails no field is written; tm_year counts from 1900 and tm_mon from 0, hence the
  // offsets.
  if (!local) return;
  c.variables.SetInt(name + ".year", local->tm_year + 1900);
  c.variables.SetInt(name + ".month", local->tm_mon + 1);
  c.variables.SetInt(name + ".day", local->tm_mday);
  c.variables.SetInt(name + ".hour", local->tm_hour);
  c.variables.SetInt(name + ".minute", local->tm_min);
  c.variables.SetInt(name + ".second", local->tm_sec);
}

void UnixTime(const Attributes&, const std::string& name, Context& c) {
  // The time is cut to 32 bits and read as signed, so seconds past 2^31 - 1 come out negative.
  c.variables.SetInt(name, static_cast<int>(static_cast<std::uint32_t>(std::time(nullptr))));
}

// Functions whose whole result is a text computed from one attribute.
template <std::string (*Convert)(std::string_view)>
void TextFunction(const Attributes& a, const std::string& name, Context& c) {
  c.variables.SetString(name, Convert(CVarTag::Text(a, "source")));
}

}  // namespace

void CVarTag::Context::Log(int level, const char* utf8Format) const {
  if (!log) return;
  // The UTF-8 format is converted to the script's character set and must take the file name (%s)
  // and then the line (%d).
  const std::string format = LocalText(utf8Format, charset);
  const std::string file(scriptFile);
  // The first snprintf only measures; the buffer gets one extra byte for the terminator, which the
  // resize then drops.
  const int size = std::snprintf(nullptr, 0, format.c_str(), file.c_str(), line);
  if (size < 0) return;
  std::string text(static_cast<std::size_t>(size) + 1, '\0');
  std::snprintf(text.data(), text.size(), format.c_str(), file.c_str(), line);
  text.resize(static_cast<std::size_t>(size));
  log(level, text);
}

CVarTag::CVarTag() {
  // Register overwrites an earlier entry of the same name, so functions added later, including by
  // RegisterFileFunctions, win.
  Register("var_exist", VarExist);
  Register("array", Array);
  Register("random", Random);
  Register("length", Length);
  Register("find", Find);
  Register("substr", Substr);
  Register("implode", Implode);
  Register("explode", Explode);
  Register("convert_encoding", ConvertEncodingFunction);
  Register("to_utf8", TextFunction<SjisToUtf8>);
  Register("to_sjis", TextFunction<Utf8ToSjis>);
  Register("character_reference_to_utf8", [](const Attributes& a, const std::string& name, Context& c) {
    c.variables.SetString(name, CharacterReferencesToUtf8(Text(a, "source"), c.charset));
  });
  Register("url_encode", TextFunction<UrlEncode>);
  Register("url_decode", TextFunction<UrlDecode>);
  Register("base64_encode", TextFunction<Base64Encode>);
  Register("hmac_sha1_base64", HmacSha1Base64);
  Register("date", Date);
  Register("unixtime", UnixTime);
  Register("os", [](const Attributes&, const std::string& name, Context& c) { c.variables.SetString(name, "windows"); });
  RegisterFileFunctions();
}

void CVarTag::Register(std::string system, Function function) { functions_[std::move(system)] = std::move(function); }

void CVarTag::Run(const Attributes& attributes, Context& context) const {
  // A missing "name" binds to a static empty string, so functions write under the empty name.
  const std::string& name = [&]() -> const std::string& {
    static const std::string kEmpty;
    auto it = attributes.find("name");
    return it == attributes.end() ? kEmpty : it->second;
  }();
  // "data" takes precedence over "system"; an unknown system name does nothing.
  if (auto data = attributes.find("data"); data != attributes.end()) {
    context.variables.SetString(name, data->second);
    return;
  }
  auto system = attributes.find("system");
  if (system == attributes.end()) return;
  auto function = functions_.find(system->second);
  if (function != functions_.end()) function->second(attributes, name, context);
}

std::string_view CVarTag::Text(const Attributes& attributes, std::string_view key, std::string_view fallback) {
  auto it = attributes.find(std::string(key));
  // The view points into the attribute map and lives only as long as it; a present but empty
  // attribute yields empty, not the fallback.
  return it == attributes.end() ? fallback : std::string_view(it->second);
}

int CVarTag::Number(const Attributes& attributes, std::string_view key, int fallback) {
  auto it = attributes.find(std::string(key));
  if (it == attributes.end()) return fallback;
  // Decimal prefix conversion as strtol with a 32-bit long.
  const std::string& text = it->second;
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Capping at 2^32 during the scan prevents overflow before the final clamp, e.g. "99999999999"
    // gives INT_MAX, "-3000000000" gives INT_MIN and " -12abc" gives -12.
    if (value > 1LL << 32) value = 1LL << 32;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

bool CVarTag::Flag(const Attributes& attributes, std::string_view key) {
  auto it = attributes.find(std::string(key));
  // Any present value other than exactly "0" is true, including "" and "00".
  return it != attributes.end() && it->second != "0";
}

std::string FormatDate(std::string_view format, int year, int month, int day, int hour, int minute, int second) {
  // "yyyy" is replaced when present, else "yy" gets the last two digits of the year.
  std::string text(format.empty() ? std::string_view("yyyy/MM/dd hh:mm:ss") : format);
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d", year);
  if (text.find("yyyy") != std::string::npos) ReplaceAll(text, "yyyy", buffer);
  else ReplaceAll(text, "yy", TwoDigits(year % 100));
  struct Field { const char* two; const char* one; int value; };
  const Field fields[] = {{"MM", "M", month}, {"dd", "d", day}, {"hh", "h", hour}, {"mm", "m", minute}, {"ss", "s", second}};
  // A doubled letter gives two padded digits; otherwise every single letter is replaced unpadded,
  // so "h:mm" with hour 9 and minute 5 gives "9:05". Single-letter replacement also hits the same
  // letter inside other text of the format.
  for (const Field& f : fields) {
    if (text.find(f.two) != std::string::npos) ReplaceAll(text, f.two, TwoDigits(f.value));
    else ReplaceAll(text, f.one, std::to_string(f.value));
  }
  return text;
}

}  // namespace virelle
