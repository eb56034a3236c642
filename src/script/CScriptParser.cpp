#include "script/CScriptParser.h"

#include <algorithm>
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

// Bytes a tag name reads as they stand whatever follows: printable ASCII other than
// the brackets and the backslash.
constexpr std::array<bool, 256> MakeNameBytes() {
  std::array<bool, 256> t{};
  for (int c = '!'; c <= '~'; ++c) t[static_cast<std::size_t>(c)] = c != '[' && c != ']' && c != '\\';
  return t;
}
constexpr std::array<bool, 256> kNameBytes = MakeNameBytes();
// The longest name ShortTag looks for.
constexpr std::ptrdiff_t kShortName = 16;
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
    using namespace script_scan;
    while (p_ < end_) {
      const auto c = static_cast<std::uint8_t>(*p_);
      const std::uint8_t action = chars_.StartAction(c);
      switch (action) {
        case START_TEXT:
          Text();
          continue;
        case START_BLANK:
          ++p_;
          continue;
        case START_LINE_FEED:
          if (!lineHeld_ && LineHooks()) owner_.OnBlankLine();
          ++owner_.line_;
          ++p_;
          lineStart_ = true;
          lineHeld_ = false;
          continue;
        case START_ESCAPE:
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
        continue;
      }
      switch (action) {
        case START_TAG:
          Tag();
          continue;
        case START_AT:
          Hold();
          ++p_;
          AtTag();
          continue;
        case START_COMMENT:
          LineComment();
          continue;
        case START_SLASH:
          if (Next() == '/') {
            LineComment();
            continue;
          }
          if (Next() == '*') {
            BlockComment();
            continue;
          }
          break;
        case START_LABEL:
          Label();
          continue;
        default:
          break;
      }
      if (lineStart_ && owner_.lineTagsAllowed_ && owner_.lineTagPrefix_ == 0) LineTag();
      else Text();
    }
  }

 private:
  bool Insertions() const { return owner_.depth_ == 1; }
  bool LineHooks() const { return owner_.lineHooks_ && Insertions(); }
  char Next() const { return p_ + 1 < end_ ? p_[1] : '\0'; }
  void Hold() {
    lineHeld_ = true;
    lineStart_ = false;
  }
  void NewLine() {
    lineStart_ = true;
    lineHeld_ = false;
  }

  using Piece = Scratch::Piece;
  // The value of an attribute written without one.
  static constexpr Piece kNoValue{0, 0, false};

  // Reads a run up to a delimiter of run `R`, dropping CR, counting line feeds and
  // applying escapes where the run has them; a multibyte character is taken whole, so
  // its trailing bytes never act. A line-feed delimiter is counted and consumed; any
  // other delimiter is left in place. Returns the delimiter or kEndOfText.
  //
  // The run is `piece`: a stretch of the text when nothing had to be taken out,
  // otherwise bytes appended to `cooked`.
  template <class R>
  int ReadRun(std::string& cooked, Piece& piece) {
    // A run that begins with a byte beyond ASCII (most texts) is a long one.
    if (p_ < end_ && static_cast<std::uint8_t>(*p_) >= 0x80) return ReadLongRun<R>(cooked, piece);
    // Most runs in tags are a few ASCII bytes up to their delimiter: no character can
    // swallow that delimiter, so it ends the run as it stands. A null `q` means
    // sixteen plain bytes: a longer run.
    const char* q = script_scan::FirstStop<R>(p_, end_);
    if (q != nullptr) {
      if (q == end_ || R::kQuick[static_cast<std::uint8_t>(*q)] == script_scan::QUICK_DELIMITER) {
        piece = {static_cast<std::size_t>(p_ - begin_), static_cast<std::size_t>(q - p_), false};
        p_ = q;
        if (q == end_) return kEndOfText;
        if (*q != '\n') return static_cast<std::uint8_t>(*q);
        return EndAtLineFeed(q);
      }
      if (R::kEndsAtLineFeed && q + 1 < end_ && q[0] == '\r' && q[1] == '\n') {
        piece = {static_cast<std::size_t>(p_ - begin_), static_cast<std::size_t>(q - p_), false};
        return EndAtLineFeed(q + 1);
      }
    }
    return ReadLongRun<R>(cooked, piece);
  }

  template <class R>
  [[gnu::noinline]] int ReadLongRun(std::string& cooked, Piece& piece) {
    const char* start = p_;
    auto view = [&](const char* stop) {
      piece = {static_cast<std::size_t>(start - begin_), static_cast<std::size_t>(stop - start), false};
    };
    const char* span = p_;  // first byte not yet appended (once cooking)
    const char* b = p_;     // a character boundary at or before p_
    bool cooking = false;
    const std::size_t cookedStart = cooked.size();
    auto finish = [&](const char* stop) {
      if (cooking) {
        cooked.append(span, stop);
        piece = {cookedStart, cooked.size() - cookedStart, true};
      } else {
        piece = {static_cast<std::size_t>(start - begin_), static_cast<std::size_t>(stop - start), false};
      }
    };
    auto cook = [&](const char* stop) {
      cooking = true;
      cooked.append(span, stop);
    };
    script_scan::CSpecialCursor<R> specials(p_, end_, chars_.PairedLeads());
    for (;;) {
      const char* q = specials.Next(p_);
      if (q == end_) {
        finish(end_);
        p_ = end_;
        return kEndOfText;
      }
      if (!chars_.Settled()) {
        const char* next = chars_.Settle(b, q);
        if (next != q) {  // the trailing byte of a multibyte character
          p_ = b = next;
          continue;
        }
      }
      const auto c = static_cast<std::uint8_t>(*q);
      switch (R::kTable[c]) {
        case BYTE_CR:
          // CR LF at the end of a run that ends at line feeds needs no copy.
          if (R::kEndsAtLineFeed && !cooking && q + 1 < end_ && q[1] == '\n') {
            view(q);
            return EndAtLineFeed(q + 1);
          }
          cook(q);
          p_ = b = span = q + 1;
          continue;
        case BYTE_LF:
          ++owner_.line_;
          p_ = b = q + 1;
          continue;
        case BYTE_ESCAPE:
          cook(q);
          p_ = q + 1;
          while (p_ < end_ && *p_ == '\r') ++p_;
          span = p_;
          if (p_ == end_) {
            finish(end_);
            return kEndOfText;
          }
          // The escaped byte is copied as it is (an escaped line feed joins lines
          // without counting); a multibyte character after the backslash is copied whole.
          p_ = b = p_ + chars_.Length(p_);
          continue;
        default:  // BYTE_DELIMITER
          finish(q);
          p_ = q;
          if (c == '\n') {
            ++owner_.line_;
            ++p_;
          }
          return c;
      }
    }
  }

  // The run ended at the line feed `lf`.
  int EndAtLineFeed(const char* lf) {
    ++owner_.line_;
    p_ = lf + 1;
    return '\n';
  }

  std::string_view View(const Piece& piece, const std::string& cooked) const {
    return piece.cooked ? std::string_view(cooked.data() + piece.offset, piece.size)
                        : std::string_view(begin_ + piece.offset, piece.size);
  }

  // Reads a run into a view that stays valid until `cooked` is next used.
  template <class R>
  int ReadRunView(std::string& cooked, std::string_view& out) {
    cooked.clear();
    Piece piece;
    const int d = ReadRun<R>(cooked, piece);
    out = View(piece, cooked);
    return d;
  }

  void SkipBlanksAndLineFeeds() {
    // Blanks, CR and LF all lie at or below ' '.
    if (p_ < end_ && static_cast<std::uint8_t>(*p_) > ' ') return;
    for (; p_ < end_; ++p_) {
      if (*p_ == '\n') ++owner_.line_;
      else if (*p_ != ' ' && *p_ != '\t' && *p_ != '\r') break;
    }
  }

  void Error() { owner_.OnError(owner_.InvalidTagMessage()); }

  // The inline tag "@", without attributes, just read: its name is the '@' before p_,
  // a view of the text like every other name.
  void AtTag() {
    s_.attributes.clear();
    owner_.OnTag(std::string_view(p_ - 1, 1), s_.attributes);
  }

  void Text() {
    lineHeld_ = true;
    if (lineStart_ && LineHooks()) owner_.OnLineHead(static_cast<std::size_t>(p_ - begin_));
    lineStart_ = false;
    std::string_view text;
    TextBlock block;
    for (;;) {
      int d = QuickText(text, block);
      if (d == 0) d = ReadRunView<TextRun>(s_.text, text);
      if (d == '@') {
        if (!text.empty()) owner_.OnText(text);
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
        if (LineHooks()) owner_.OnLineEnd(lineFeed);
        NewLine();
        return;
      }
      if (!text.empty()) owner_.OnText(text);
      return;
    }
  }

  // The acting bytes of a text over the 64 bytes from `base`, kept for the text that
  // follows an '@' in the same line.
  struct TextBlock {
    const char* base = nullptr;
    std::uint64_t special = 0;
  };

  // A text that ends within the next 64 bytes at '[', '@', LF or CR LF, with no other
  // CR and no escape before: read as ReadRun would, as a view of the text itself.
  // Returns 0, with nothing consumed, for any other.
  //
  // The masks of `block` still hold from a position after an ASCII byte in it: a
  // character begins there, and each byte's part in a character depends only on the
  // stretch of leads right before it (in character sets that the masks settle).
  int QuickText(std::string_view& text, TextBlock& block) {
    const std::ptrdiff_t off = p_ - block.base;
    std::uint64_t special = 0;
    if (block.base != nullptr && off > 0 && off < 64 && static_cast<std::uint8_t>(p_[-1]) < 0x80)
      special = block.special & (~std::uint64_t{0} << off);
    if (special == 0) {
      if (end_ - p_ < 64) return 0;
      block = {p_, script_scan::ScanBlock<TextRun>(p_, chars_.PairedLeads(), 0).special};
      special = block.special;
      if (special == 0) return 0;
    }
    const char* q = block.base + std::countr_zero(special);
    // Where leads take varying numbers of bytes, the byte found may still belong to
    // a broken character before it.
    if (!chars_.Settled() && chars_.Settle(p_, q) != q) return 0;
    const char c = *q;
    const char* lf = q;
    if (c == '\r' && q + 1 < end_ && q[1] == '\n') ++lf;
    else if (c != '\n' && c != '[' && c != '@') return 0;
    text = std::string_view(p_, static_cast<std::size_t>(q - p_));
    if (*lf == '\n') return EndAtLineFeed(lf);
    p_ = q;
    return static_cast<std::uint8_t>(c);
  }

  std::string LastCharacter(std::string_view text) const {
    std::size_t pos = 0;
    std::size_t len = 0;
    for (; pos < text.size(); pos += len) {
      len = CharLengthAt(text, pos, owner_.charset_);
      if (pos + len >= text.size()) break;
    }
    return std::string(text.substr(pos));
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
    std::string_view label;
    if (ReadRunView<LabelRun>(s_.name, label) == '\n') NewLine();
    if (!label.empty()) owner_.OnLabel(label);
  }

  void LineTag() {
    Hold();
    std::string_view name;
    int d = ReadRunView<LineTagNameRun>(s_.name, name);
    Arguments& arguments = s_.arguments;
    arguments.clear();
    if (d == ' ' || d == '\t') {
      while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\r')) ++p_;
      if (p_ < end_ && *p_ != '\n') {
        for (;;) {
          while (p_ < end_ && (*p_ == ' ' || *p_ == '\t')) ++p_;
          std::string_view view;
          d = ReadRunView<LineTagArgumentRun>(s_.text, view);
          std::string argument(view);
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
    } else {
      owner_.OnLineTag(name, arguments);
    }
  }

  void Tag() {
    Hold();
    if (ShortTag() || PlainTag() || QuickTag()) return;
    ++p_;  // '['
    SkipBlanksAndLineFeeds();
    std::string_view name;
    int d = ReadRunView<TagNameRun>(s_.name, name);
    if (name.empty() || d == kEndOfText || d == '[') {
      if (d == ']') ++p_;  // "[]" is one error; a '[' starts the next tag
      Error();
      return;
    }
    s_.attributes.clear();
    s_.cookedAttributes.clear();
    s_.cooked.clear();
    if (d == ']') {
      ++p_;
      EndTag(name);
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
        EndTag(name);
        return;
      }
      if (*p_ == '=') {
        DiscardRestOfTag();
        Error();
        return;
      }
      Piece attribute;
      d = ReadRun<AttributeNameRun>(s_.cooked, attribute);
      if (d == kEndOfText || d == '[') {
        Error();
        return;
      }
      if (d == ']') {
        ++p_;
        AddAttribute(attribute, kNoValue);
        EndTag(name);
        return;
      }
      if (d != '=') {
        SkipBlanksAndLineFeeds();
        if (p_ == end_ || *p_ != '=') {
          AddAttribute(attribute, kNoValue);
          continue;
        }
      }
      ++p_;  // '='
      SkipBlanksAndLineFeeds();
      Piece value;
      if (p_ < end_ && *p_ == '"') {
        ++p_;
        if (ReadRun<QuotedRun>(s_.cooked, value) == kEndOfText) {
          Error();
          return;
        }
        ++p_;  // closing quote
        AddAttribute(attribute, value);
        continue;
      }
      d = ReadRun<BareRun>(s_.cooked, value);
      if (value.size == 0 || d == kEndOfText) {
        if (d == ']') ++p_;
        Error();
        return;
      }
      AddAttribute(attribute, value);
      if (d == ']') {
        ++p_;
        EndTag(name);
        return;
      }
    }
  }

  // "[name]" with a short name of bytes from kNameBytes, as Tag() would read it.
  // Returns false, with nothing consumed, for any other tag.
  bool ShortTag() {
    const char* const name = p_ + 1;
    const char* const stop = end_ - name > kShortName ? name + kShortName : end_;
    const char* q = name;
    while (q < stop && kNameBytes[static_cast<std::uint8_t>(*q)]) ++q;
    if (q == name || q == end_ || *q != ']') return false;
    s_.attributes.clear();
    s_.cookedAttributes.clear();
    p_ = q + 1;
    EndTag(std::string_view(name, static_cast<std::size_t>(q - name)));
    return true;
  }

  // A tag written the plain way, closing within 64 bytes of its '[' (p_): its name
  // and attributes one space apart, each attribute a name, or a name, '=' and a bare
  // value or a quoted one without spaces; no byte of PlainTagMasks::bad. Read here,
  // exactly as Tag() would read it, by words between the spaces. Returns false, with
  // nothing consumed, for any other tag.
  bool PlainTag() {
    constexpr int kWindow = 64;
    if (end_ - p_ < kWindow) return false;
    const script_scan::PlainTagMasks m(p_);
    const int close = std::countr_zero(m.close);
    if (close < 2 || close >= kWindow) return false;
    const std::uint64_t closeBit = std::uint64_t{1} << close;
    const std::uint64_t inside = (closeBit - 1) & ~std::uint64_t{1};
    const std::uint64_t spaces = m.space & inside;
    // No bad byte, no space after '[' or before ']', no two spaces in a row.
    if ((m.bad & inside) != 0 || (spaces & (std::uint64_t{2} | (closeBit >> 1) | (spaces << 1))) != 0) return false;
    const std::uint64_t ends = spaces | closeBit;
    const char* t = p_;
    auto text = [t](int from, int to) { return std::string_view(t + from, static_cast<std::size_t>(to - from)); };
    auto below = [](int at) { return (std::uint64_t{1} << at) - 1; };
    const int nameEnd = std::countr_zero(ends);
    // One attribute after each space. The views are written in place: handing them to
    // the vector one at a time would pass each through memory.
    AttributeViews& views = s_.attributes;
    views.resize(CountBits(spaces));
    AttributeView* out = views.data();
    for (std::uint64_t starts = spaces << 1; starts != 0; starts &= starts - 1) {
      const int start = std::countr_zero(starts);
      const int end = std::countr_zero(ends & ~below(start));
      const std::uint64_t equals = m.equals & ~below(start) & below(end);
      if (equals == 0) {
        *out++ = {text(start, end), std::string_view(begin_, 0)};
        continue;
      }
      const int equal = std::countr_zero(equals);
      if (equal == start || equal + 1 == end) return false;
      if (((m.quote >> (equal + 1)) & 1u) == 0) {
        *out++ = {text(start, equal), text(equal + 1, end)};
        continue;
      }
      // A quoted value: its closing quote ends the word.
      const std::uint64_t quotes = m.quote & ~below(equal + 2);
      if (std::countr_zero(quotes) != end - 1) return false;
      *out++ = {text(start, equal), text(equal + 2, end - 1)};
    }
    s_.cookedAttributes.clear();
    p_ += close + 1;
    EndTag(text(1, nameEnd));
    return true;
  }

  // The number of bits set (without a library call where the build lacks an
  // instruction for it).
  static std::size_t CountBits(std::uint64_t x) {
    x -= (x >> 1) & 0x5555555555555555u;
    x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fu;
    return static_cast<std::size_t>((x * 0x0101010101010101u) >> 56);
  }

  // A tag of ASCII names and values without CR, LF, backslash or other control bytes
  // that closes within 64 bytes of its '[' (p_) is read here, exactly as Tag() would
  // read it. Returns false, with nothing consumed, for any other tag.
  bool QuickTag() {
    using W = script_scan::CTagWindow;
    if (end_ - p_ < W::kSize) return false;
    constexpr unsigned kBlank = 1u << W::TAG_BLANK;
    constexpr unsigned kEquals = 1u << W::TAG_EQUALS;
    constexpr unsigned kQuote = 1u << W::TAG_QUOTE;
    constexpr unsigned kOpen = 1u << W::TAG_OPEN;
    constexpr unsigned kClose = 1u << W::TAG_CLOSE;
    W w(p_);
    const char* t = p_;
    auto skipBlanks = [&](int at) {
      while (at < W::kSize && W::Class(t[at]) == W::TAG_BLANK) ++at;
      return at;
    };
    auto text = [&](int from, int to) { return std::string_view(t + from, static_cast<std::size_t>(to - from)); };
    int at = skipBlanks(1);
    const int nameEnd = w.End(at, kBlank | kClose, kEquals | kQuote);
    if (nameEnd <= at) return false;
    const std::string_view name = text(at, nameEnd);
    AttributeViews& views = s_.attributes;
    views.clear();
    at = nameEnd;
    for (;;) {
      at = skipBlanks(at);
      if (at >= W::kSize) return false;
      const auto c = W::Class(t[at]);
      if (c == W::TAG_CLOSE) break;
      if (c != W::TAG_PLAIN && c != W::TAG_QUOTE) return false;
      const int attributeEnd = w.End(at, kBlank | kEquals | kClose, kQuote);
      if (attributeEnd < 0) return false;
      const std::string_view attribute = text(at, attributeEnd);
      at = skipBlanks(attributeEnd);
      if (at >= W::kSize) return false;
      if (W::Class(t[at]) != W::TAG_EQUALS) {
        // No value: what stands after the blanks (or the ']') comes next.
        views.push_back({attribute, std::string_view(begin_, 0)});
        continue;
      }
      at = skipBlanks(at + 1);
      if (at >= W::kSize) return false;
      if (W::Class(t[at]) == W::TAG_QUOTE) {
        const int valueEnd = w.End(at + 1, kQuote, kBlank | kEquals | kOpen | kClose);
        if (valueEnd < 0) return false;
        views.push_back({attribute, text(at + 1, valueEnd)});
        at = valueEnd + 1;
        continue;
      }
      const int valueEnd = w.End(at, kBlank | kClose, kEquals | kQuote | kOpen);
      if (valueEnd <= at) return false;
      views.push_back({attribute, text(at, valueEnd)});
      at = valueEnd;
    }
    s_.cookedAttributes.clear();
    p_ += at + 1;
    EndTag(name);
    return true;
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

  // An attribute in reading order. Views into `cooked` are made once the tag is
  // complete (until then `cooked` may move); those wait in `cookedAttributes`.
  [[gnu::always_inline]] void AddAttribute(const Piece& name, const Piece& value) {
    AttributeViews& views = s_.attributes;
    if (name.cooked || value.cooked) {
      s_.cookedAttributes.push_back({views.size(), name, value});
      views.emplace_back();
    } else {
      views.push_back({View(name, s_.cooked), View(value, s_.cooked)});
    }
  }

  // The attributes read, as views sorted by name (a later one of a name replaces)
  // unless the owner takes them as read.
  void CollectAttributes() {
    AttributeViews& views = s_.attributes;
    for (const Scratch::CookedAttribute& a : s_.cookedAttributes)
      views[a.index] = {View(a.name, s_.cooked), View(a.value, s_.cooked)};
    if (!owner_.attributesAsRead_) NormalizeAttributeViews(views);
  }

  void EndTag(std::string_view name) {
    CollectAttributes();
    for (const std::string& raw : owner_.rawTags_) {
      if (SameName(raw, name)) {
        RawBlock(name);
        return;
      }
    }
    owner_.OnTag(name, s_.attributes);
  }

  // The body of a raw tag up to "[/name]" is kept verbatim (CR dropped) in "script",
  // after the value of a "script" attribute of the opening tag, if any.
  // A body still open at the end of the text produces nothing.
  void RawBlock(std::string_view name) {
    const std::string close = "[/" + std::string(name) + "]";
    std::string& script = s_.script;
    script.clear();
    bool cooking = false;
    if (owner_.attributesAsRead_) NormalizeAttributeViews(s_.attributes);
    const AttributeView* existing = FindAttributeView(s_.attributes, "script");
    if (existing != nullptr && !existing->value.empty()) {
      script.assign(existing->value);
      cooking = true;
    }
    const char* start = p_;
    const char* span = p_;
    const char* b = p_;
    script_scan::CSpecialCursor<RawRun> specials(p_, end_, chars_.PairedLeads());
    for (;;) {
      const char* q = specials.Next(p_);
      if (q == end_) {
        p_ = end_;
        return;
      }
      if (!chars_.Settled()) {
        const char* next = chars_.Settle(b, q);
        if (next != q) {
          p_ = b = next;
          continue;
        }
      }
      p_ = b = q + 1;
      if (*q == '\n') {
        ++owner_.line_;
      } else if (*q == '\r') {
        script.append(span, q);
        span = p_;
        cooking = true;
      } else if (static_cast<std::size_t>(end_ - q) >= close.size() &&
                 std::memcmp(q, close.data(), close.size()) == 0) {
        std::string_view body(start, static_cast<std::size_t>(q - start));
        if (cooking) {
          script.append(span, q);
          body = script;
        }
        p_ = q + close.size();
        SetAttribute("script", body);
        owner_.OnTag(name, s_.attributes);
        return;
      }
    }
  }

  // Sets `name` in the sorted attribute views.
  void SetAttribute(std::string_view name, std::string_view value) {
    AttributeViews& views = s_.attributes;
    auto it = std::lower_bound(views.begin(), views.end(), name,
                               [](const AttributeView& v, std::string_view n) { return v.name < n; });
    if (it != views.end() && it->name == name) it->value = value;
    else views.insert(it, {name, value});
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
