#include "script/CScriptParser.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "encoding/LocalText.h"
#include "script/ScriptMessages.h"

namespace virelle {
namespace {

// How a run treats each byte: copied, ends the run, dropped (CR), copied and counted
// (LF), escapes the next byte (backslash), or begins a possibly multibyte character.
enum : std::uint8_t { BYTE_PLAIN, BYTE_DELIMITER, BYTE_CR, BYTE_LF, BYTE_ESCAPE, BYTE_HIGH };

struct RunSet {
  std::array<std::uint8_t, 256> kind{};
};

constexpr RunSet MakeRunSet(std::string_view delimiters, bool escapes) {
  RunSet set;
  for (int c = 0x80; c < 0x100; ++c) set.kind[c] = BYTE_HIGH;
  set.kind['\r'] = BYTE_CR;
  set.kind['\n'] = BYTE_LF;
  if (escapes) set.kind['\\'] = BYTE_ESCAPE;
  for (char d : delimiters) set.kind[static_cast<std::uint8_t>(d)] = BYTE_DELIMITER;
  return set;
}

constexpr RunSet kTextRun = MakeRunSet("\n@[", true);
constexpr RunSet kTagNameRun = MakeRunSet("[] \t\n", true);
constexpr RunSet kAttributeNameRun = MakeRunSet("=[] \t\n", false);
constexpr RunSet kQuotedRun = MakeRunSet("\"", true);
constexpr RunSet kBareRun = MakeRunSet("] \t\n", true);
constexpr RunSet kLabelRun = MakeRunSet("\n", false);
constexpr RunSet kLineTagNameRun = MakeRunSet(" \t\n", false);
constexpr RunSet kLineTagArgumentRun = MakeRunSet(",\n", true);

constexpr int kEndOfText = -1;
// Insertion texts may hold directives and tags but never start further insertions;
// this only bounds a derived parser that nests parses on its own.
constexpr int kMaxDepth = 16;

}  // namespace

// The scanner of one text: a position and the line-start state, over the parser's
// persistent settings (line counter, character set, line-tag switch, raw tags).
class CScriptParser::CScan {
 public:
  CScan(CScriptParser& owner, std::string_view text)
      : owner_(owner), begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

  void Run() {
    while (p_ < end_) {
      const auto c = static_cast<std::uint8_t>(*p_);
      int further = 0;
      if (IsLeadByte(c, owner_.charset_, further)) {
        Text();
        continue;
      }
      switch (c) {
        case ' ':
        case '\t':
        case '\r':
          ++p_;
          continue;
        case '\n':
          if (!lineHeld_ && Insertions()) owner_.OnBlankLine();
          ++owner_.line_;
          ++p_;
          lineStart_ = true;
          lineHeld_ = false;
          continue;
        case '\\':
          ++p_;
          Text();
          continue;
        default:
          break;
      }
      if (lineStart_ && owner_.lineTagsAllowed_ && owner_.lineTagPrefix_ != 0 &&
          c == static_cast<std::uint8_t>(owner_.lineTagPrefix_)) {
        ++p_;
        LineTag();
      } else if (c == '@') {
        Hold();
        ++p_;
        owner_.OnTag("@", {});
      } else if (c == ';' || (c == '/' && Next() == '/')) {
        LineComment();
      } else if (c == '/' && Next() == '*') {
        BlockComment();
      } else if (c == '*') {
        Label();
      } else if (c == '[') {
        Tag();
      } else if (lineStart_ && owner_.lineTagsAllowed_ && owner_.lineTagPrefix_ == 0) {
        LineTag();
      } else {
        Text();
      }
    }
  }

 private:
  bool Insertions() const { return owner_.depth_ == 1; }
  char Next() const { return p_ + 1 < end_ ? p_[1] : '\0'; }
  void Hold() {
    lineHeld_ = true;
    lineStart_ = false;
  }
  void NewLine() {
    lineStart_ = true;
    lineHeld_ = false;
  }

  // Bytes of the character at `p`: a multibyte character whole, but never past the
  // end of the text nor over a CR or LF (a broken character keeps line ends intact).
  std::size_t CharLen(const char* p) const {
    int further = 0;
    if (!IsLeadByte(static_cast<std::uint8_t>(*p), owner_.charset_, further)) return 1;
    std::size_t n = 1;
    while (further-- > 0 && p + n < end_ && p[n] != '\r' && p[n] != '\n') ++n;
    return n;
  }

  // Appends bytes to `out` up to a delimiter of `set`, dropping CR, counting line feeds
  // and applying escapes where the set has them. A line-feed delimiter is counted and
  // consumed; any other delimiter is left in place. Returns the delimiter or kEndOfText.
  int ReadRun(std::string& out, const RunSet& set) {
    const char* span = p_;
    while (p_ < end_) {
      const auto c = static_cast<std::uint8_t>(*p_);
      switch (set.kind[c]) {
        case BYTE_PLAIN:
          ++p_;
          continue;
        case BYTE_HIGH:
          p_ += CharLen(p_);
          continue;
        case BYTE_LF:
          ++owner_.line_;
          ++p_;
          continue;
        case BYTE_CR:
          out.append(span, p_);
          span = ++p_;
          continue;
        case BYTE_ESCAPE: {
          out.append(span, p_);
          ++p_;
          while (p_ < end_ && *p_ == '\r') ++p_;
          span = p_;
          if (p_ == end_) return kEndOfText;
          // The escaped byte is copied as it is (an escaped line feed joins lines
          // without counting); a multibyte character after the backslash is copied whole.
          p_ += CharLen(p_);
          continue;
        }
        default:  // BYTE_DELIMITER
          out.append(span, p_);
          if (c == '\n') {
            ++owner_.line_;
            ++p_;
          }
          return c;
      }
    }
    out.append(span, p_);
    return kEndOfText;
  }

  void SkipBlanksAndLineFeeds() {
    for (; p_ < end_; ++p_) {
      if (*p_ == '\n') ++owner_.line_;
      else if (*p_ != ' ' && *p_ != '\t' && *p_ != '\r') break;
    }
  }

  void Error() { owner_.OnError(owner_.InvalidTagMessage()); }

  void Text() {
    lineHeld_ = true;
    if (lineStart_ && Insertions()) owner_.OnLineHead(static_cast<std::size_t>(p_ - begin_));
    lineStart_ = false;
    // A scratch buffer keeps its capacity from line to line; each block then gets an
    // exactly sized copy instead of a string grown by repeated reallocation.
    std::string& text = text_;
    text.clear();
    for (;;) {
      const int d = ReadRun(text, kTextRun);
      if (d == '@') {
        if (!text.empty()) owner_.OnText(text);
        text.clear();
        ++p_;
        owner_.OnTag("@", {});
        continue;
      }
      if (d == '[') {
        if (!text.empty()) owner_.OnText(text);
        Tag();
        return;
      }
      if (d == '\n') {
        const auto lineFeed = static_cast<std::size_t>(p_ - 1 - begin_);
        if (!text.empty()) {
          if (Insertions() && owner_.HasEndOfTextCommands()) {
            std::string last = LastCharacter(text);
            owner_.OnText(text);
            owner_.RunEndOfTextCommands(last);
          } else {
            owner_.OnText(text);
          }
        }
        if (Insertions()) owner_.OnLineEnd(lineFeed);
        NewLine();
        return;
      }
      if (!text.empty()) owner_.OnText(text);
      return;
    }
  }

  std::string LastCharacter(const std::string& text) const {
    std::size_t pos = 0;
    std::size_t len = 0;
    for (; pos < text.size(); pos += len) {
      len = CharLengthAt(text, pos, owner_.charset_);
      if (pos + len >= text.size()) break;
    }
    return text.substr(pos);
  }

  void LineComment() {
    Hold();
    const void* lf = std::memchr(p_, '\n', static_cast<std::size_t>(end_ - p_));
    if (lf == nullptr) {
      p_ = end_;
      return;
    }
    p_ = static_cast<const char*>(lf) + 1;
    ++owner_.line_;
    NewLine();
  }

  void BlockComment() {
    Hold();
    for (p_ += 2; p_ < end_; ++p_) {
      if (*p_ == '\n') {
        ++owner_.line_;
      } else if (*p_ == '*' && p_ + 1 < end_ && p_[1] == '/') {
        p_ += 2;
        return;
      }
    }
  }

  void Label() {
    Hold();
    ++p_;
    std::string label;
    if (ReadRun(label, kLabelRun) == '\n') NewLine();
    if (!label.empty()) owner_.OnLabel(std::move(label));
  }

  void LineTag() {
    Hold();
    std::string name;
    int d = ReadRun(name, kLineTagNameRun);
    Arguments arguments;
    if (d == ' ' || d == '\t') {
      while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\r')) ++p_;
      if (p_ < end_ && *p_ != '\n') {
        for (;;) {
          while (p_ < end_ && (*p_ == ' ' || *p_ == '\t')) ++p_;
          std::string argument;
          d = ReadRun(argument, kLineTagArgumentRun);
          if (d == ',') {
            ++p_;
            arguments.push_back(std::move(argument));
            continue;
          }
          if (d == '\n' || !argument.empty()) arguments.push_back(std::move(argument));
          break;
        }
      } else if (p_ < end_) {
        ++owner_.line_;
        ++p_;
        d = '\n';
      }
    }
    if (d == '\n') NewLine();
    if (name.empty()) return;
    if (arguments.empty()) owner_.OnTag(std::move(name), {});
    else owner_.OnLineTag(std::move(name), std::move(arguments));
  }

  void Tag() {
    Hold();
    ++p_;  // '['
    SkipBlanksAndLineFeeds();
    std::string& name = name_;
    name.clear();
    int d = ReadRun(name, kTagNameRun);
    if (name.empty() || d == kEndOfText || d == '[') {
      if (d == ']') ++p_;  // "[]" is one error; a '[' starts the next tag
      Error();
      return;
    }
    Attributes attributes;
    if (d == ']') {
      ++p_;
      EndTag(name, std::move(attributes));
      return;
    }
    for (;;) {
      SkipBlanksAndLineFeeds();
      if (p_ == end_ || *p_ == '[') {
        Error();
        return;
      }
      if (*p_ == ']') {
        ++p_;
        EndTag(name, std::move(attributes));
        return;
      }
      if (*p_ == '=') {
        DiscardRestOfTag();
        Error();
        return;
      }
      std::string& attribute = attribute_;
      attribute.clear();
      d = ReadRun(attribute, kAttributeNameRun);
      if (d == kEndOfText || d == '[') {
        Error();
        return;
      }
      if (d == ']') {
        ++p_;
        attributes[attribute].clear();
        EndTag(name, std::move(attributes));
        return;
      }
      if (d != '=') {
        SkipBlanksAndLineFeeds();
        if (p_ == end_ || *p_ != '=') {
          attributes[attribute].clear();
          continue;
        }
      }
      ++p_;  // '='
      SkipBlanksAndLineFeeds();
      std::string& value = value_;
      value.clear();
      if (p_ < end_ && *p_ == '"') {
        ++p_;
        if (ReadRun(value, kQuotedRun) == kEndOfText) {
          Error();
          return;
        }
        ++p_;  // closing quote
        attributes[attribute] = value;
        continue;
      }
      d = ReadRun(value, kBareRun);
      if (value.empty() || d == kEndOfText) {
        if (d == ']') ++p_;
        Error();
        return;
      }
      attributes[attribute] = value;
      if (d == ']') {
        ++p_;
        EndTag(name, std::move(attributes));
        return;
      }
    }
  }

  // After an empty attribute name before '=': everything up to and including the
  // next '[' or ']' belongs to the broken tag.
  void DiscardRestOfTag() {
    while (p_ < end_) {
      const char c = *p_;
      if (c == '[' || c == ']') {
        ++p_;
        return;
      }
      if (c == '\n') ++owner_.line_;
      p_ += CharLen(p_);
    }
  }

  void EndTag(const std::string& name, Attributes attributes) {
    for (const std::string& raw : owner_.rawTags_) {
      if (raw == name) {
        RawBlock(name, std::move(attributes));
        return;
      }
    }
    owner_.OnTag(name, std::move(attributes));
  }

  // The body of a raw tag up to "[/name]" is kept verbatim (CR dropped) in "script".
  // A body still open at the end of the text produces nothing.
  void RawBlock(const std::string& name, Attributes attributes) {
    const std::string close = "[/" + name + "]";
    std::string& script = attributes["script"];
    const char* span = p_;
    while (p_ < end_) {
      const char c = *p_;
      if (c == '[' && static_cast<std::size_t>(end_ - p_) >= close.size() &&
          std::memcmp(p_, close.data(), close.size()) == 0) {
        script.append(span, p_);
        p_ += close.size();
        owner_.OnTag(name, std::move(attributes));
        return;
      }
      if (c == '\r') {
        script.append(span, p_);
        span = ++p_;
        continue;
      }
      if (c == '\n') ++owner_.line_;
      p_ += CharLen(p_);
    }
  }

  CScriptParser& owner_;
  const char* begin_;
  const char* p_;
  const char* end_;
  bool lineStart_ = true;
  bool lineHeld_ = false;
  std::string text_;
  std::string name_;
  std::string attribute_;
  std::string value_;
};

bool CScriptParser::Parse(std::string_view text) {
  const std::size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  if (depth_ > 0) {
    ParseInPlace(text);
    return false;
  }
  line_ = 1;
  Run(text);
  line_ = 0;
  return false;
}

void CScriptParser::ParseInPlace(std::string_view text) {
  if (depth_ >= kMaxDepth) return;
  const int saved = line_;
  Run(text);
  line_ = saved;
}

void CScriptParser::Run(std::string_view text) {
  ++depth_;
  CScan scan(*this, text);
  scan.Run();
  --depth_;
}

const std::string& CScriptParser::InvalidTagMessage() {
  if (invalidTagCharset_ != charset_) {
    invalidTag_ = LocalText(script_messages::kInvalidTag, charset_);
    invalidTagCharset_ = charset_;
  }
  return invalidTag_;
}

void CScriptParser::RunEndOfTextCommands(const std::string& lastCharacter) {
  auto it = commandsByChar_.find(lastCharacter);
  // A copy: a command may itself be a directive that changes these lists.
  const std::vector<std::string> commands = it != commandsByChar_.end() ? it->second : generalCommands_;
  for (const std::string& command : commands) ParseInPlace(command);
}

}  // namespace virelle
