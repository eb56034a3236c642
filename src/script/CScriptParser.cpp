#include "script/CScriptParser.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "encoding/LocalText.h"
#include "script/ScanTables.h"
#include "script/ScriptMessages.h"

namespace virelle {
namespace {

using script_scan::BYTE_CR;
using script_scan::BYTE_DELIMITER;
using script_scan::BYTE_ESCAPE;
using script_scan::BYTE_LF;
using script_scan::Run;

using TextRun = Run<true, '\n', '@', '['>;
using TagNameRun = Run<true, '[', ']', ' ', '\t', '\n'>;
using AttributeNameRun = Run<false, '=', '[', ']', ' ', '\t', '\n'>;
using QuotedRun = Run<true, '"'>;
using BareRun = Run<true, ']', ' ', '\t', '\n'>;
using LabelRun = Run<false, '\n'>;
using LineTagNameRun = Run<false, ' ', '\t', '\n'>;
using LineTagArgumentRun = Run<true, ',', '\n'>;
// The body of a raw tag: only '[' (a possible close tag), CR and LF matter.
using RawRun = Run<false, '['>;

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
      : owner_(owner),
        s_(owner.ScratchAt(owner.depth_)),
        chars_(owner.charset_, text.data() + text.size()),
        begin_(text.data()),
        p_(text.data()),
        end_(text.data() + text.size()) {}

  void Run() {
    while (p_ < end_) {
      const auto c = static_cast<std::uint8_t>(*p_);
      if (chars_.IsLead(c)) {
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
        AtTag();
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

  // Appends bytes to `out` up to a delimiter of run `R`, dropping CR, counting line
  // feeds and applying escapes where the run has them; a multibyte character is taken
  // whole, so its trailing bytes never act. A line-feed delimiter is counted and
  // consumed; any other delimiter is left in place. Returns the delimiter or kEndOfText.
  template <class R>
  int ReadRun(std::string& out) {
    const char* span = p_;  // first byte not yet appended
    const char* b = p_;     // a character boundary at or before p_
    for (;;) {
      const char* q = script_scan::FindSpecial<R>(p_, end_);
      if (q == end_) {
        out.append(span, end_);
        p_ = end_;
        return kEndOfText;
      }
      const char* next = chars_.Settle(b, q);
      if (next != q) {  // the trailing byte of a multibyte character
        p_ = b = next;
        continue;
      }
      const auto c = static_cast<std::uint8_t>(*q);
      switch (R::kTable[c]) {
        case BYTE_CR:
          out.append(span, q);
          p_ = b = span = q + 1;
          continue;
        case BYTE_LF:
          ++owner_.line_;
          p_ = b = q + 1;
          continue;
        case BYTE_ESCAPE:
          out.append(span, q);
          p_ = q + 1;
          while (p_ < end_ && *p_ == '\r') ++p_;
          span = p_;
          if (p_ == end_) return kEndOfText;
          // The escaped byte is copied as it is (an escaped line feed joins lines
          // without counting); a multibyte character after the backslash is copied whole.
          p_ = b = p_ + chars_.Length(p_);
          continue;
        default:  // BYTE_DELIMITER
          out.append(span, q);
          p_ = q;
          if (c == '\n') {
            ++owner_.line_;
            ++p_;
          }
          return c;
      }
    }
  }

  void SkipBlanksAndLineFeeds() {
    for (; p_ < end_; ++p_) {
      if (*p_ == '\n') ++owner_.line_;
      else if (*p_ != ' ' && *p_ != '\t' && *p_ != '\r') break;
    }
  }

  void Error() { owner_.OnError(owner_.InvalidTagMessage()); }

  // The inline tag "@", without attributes.
  void AtTag() {
    s_.attributes.clear();
    owner_.OnTag("@", s_.attributes);
    s_.attributes.clear();
  }

  void Text() {
    lineHeld_ = true;
    if (lineStart_ && Insertions()) owner_.OnLineHead(static_cast<std::size_t>(p_ - begin_));
    lineStart_ = false;
    std::string& text = s_.text;
    text.clear();
    for (;;) {
      const int d = ReadRun<TextRun>(text);
      if (d == '@') {
        if (!text.empty()) owner_.OnText(text);
        text.clear();
        ++p_;
        AtTag();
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
    std::string& label = s_.name;
    label.clear();
    if (ReadRun<LabelRun>(label) == '\n') NewLine();
    if (!label.empty()) owner_.OnLabel(label);
  }

  void LineTag() {
    Hold();
    std::string& name = s_.name;
    name.clear();
    int d = ReadRun<LineTagNameRun>(name);
    Arguments& arguments = s_.arguments;
    arguments.clear();
    if (d == ' ' || d == '\t') {
      while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\r')) ++p_;
      if (p_ < end_ && *p_ != '\n') {
        for (;;) {
          while (p_ < end_ && (*p_ == ' ' || *p_ == '\t')) ++p_;
          std::string argument;
          d = ReadRun<LineTagArgumentRun>(argument);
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
    if (arguments.empty()) {
      s_.attributes.clear();
      owner_.OnTag(name, s_.attributes);
      s_.attributes.clear();
    } else {
      owner_.OnLineTag(name, arguments);
    }
  }

  void Tag() {
    Hold();
    ++p_;  // '['
    SkipBlanksAndLineFeeds();
    std::string& name = s_.name;
    name.clear();
    int d = ReadRun<TagNameRun>(name);
    if (name.empty() || d == kEndOfText || d == '[') {
      if (d == ']') ++p_;  // "[]" is one error; a '[' starts the next tag
      Error();
      return;
    }
    Attributes& attributes = s_.attributes;
    attributes.clear();
    if (d == ']') {
      ++p_;
      EndTag(name, attributes);
      return;
    }
    std::string& attribute = s_.attribute;
    for (;;) {
      SkipBlanksAndLineFeeds();
      if (p_ == end_ || *p_ == '[') {
        Error();
        return;
      }
      if (*p_ == ']') {
        ++p_;
        EndTag(name, attributes);
        return;
      }
      if (*p_ == '=') {
        DiscardRestOfTag();
        Error();
        return;
      }
      attribute.clear();
      d = ReadRun<AttributeNameRun>(attribute);
      if (d == kEndOfText || d == '[') {
        Error();
        return;
      }
      if (d == ']') {
        ++p_;
        attributes[attribute].clear();
        EndTag(name, attributes);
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
      // Read straight into the attribute: a later one of the same name replaces it,
      // and a broken value discards the whole tag.
      std::string& value = attributes[attribute];
      value.clear();
      if (p_ < end_ && *p_ == '"') {
        ++p_;
        if (ReadRun<QuotedRun>(value) == kEndOfText) {
          Error();
          return;
        }
        ++p_;  // closing quote
        continue;
      }
      d = ReadRun<BareRun>(value);
      if (value.empty() || d == kEndOfText) {
        if (d == ']') ++p_;
        Error();
        return;
      }
      if (d == ']') {
        ++p_;
        EndTag(name, attributes);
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
      p_ += chars_.Length(p_);
    }
  }

  void EndTag(std::string_view name, Attributes& attributes) {
    for (const std::string& raw : owner_.rawTags_) {
      if (raw == name) {
        RawBlock(name, attributes);
        return;
      }
    }
    owner_.OnTag(name, attributes);
    attributes.clear();
  }

  // The body of a raw tag up to "[/name]" is kept verbatim (CR dropped) in "script".
  // A body still open at the end of the text produces nothing.
  void RawBlock(std::string_view name, Attributes& attributes) {
    const std::string close = "[/" + std::string(name) + "]";
    std::string& script = attributes["script"];
    const char* span = p_;
    const char* b = p_;
    for (;;) {
      const char* q = script_scan::FindSpecial<RawRun>(p_, end_);
      if (q == end_) {
        p_ = end_;
        return;
      }
      const char* next = chars_.Settle(b, q);
      if (next != q) {
        p_ = b = next;
        continue;
      }
      p_ = b = q + 1;
      if (*q == '\n') {
        ++owner_.line_;
      } else if (*q == '\r') {
        script.append(span, q);
        span = p_;
      } else if (static_cast<std::size_t>(end_ - q) >= close.size() &&
                 std::memcmp(q, close.data(), close.size()) == 0) {
        script.append(span, q);
        p_ = q + close.size();
        owner_.OnTag(name, attributes);
        attributes.clear();
        return;
      }
    }
  }

  CScriptParser& owner_;
  Scratch& s_;
  script_scan::CCharWalk chars_;
  const char* begin_;
  const char* p_;
  const char* end_;
  bool lineStart_ = true;
  bool lineHeld_ = false;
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

CScriptParser::Scratch& CScriptParser::ScratchAt(int depth) {
  const auto level = static_cast<std::size_t>(depth);
  while (scratch_.size() <= level) scratch_.push_back(std::make_unique<Scratch>());
  return *scratch_[level];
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
