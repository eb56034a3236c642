#pragma once
// The script tokenizer: turns the text of one scenario file into labels, tags, line
// tags, texts and errors, reported through hooks that a derived parser implements.
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/CScriptBlock.h"
#include "system/Charset.h"

namespace virelle {

class CScriptParser {
 public:
  using Arguments = std::vector<std::string>;

  CScriptParser() = default;
  virtual ~CScriptParser() = default;
  CScriptParser(const CScriptParser&) = delete;
  CScriptParser& operator=(const CScriptParser&) = delete;

  // Tokenizes the complete text of one file (it ends at its first NUL byte, if any).
  // Syntax errors go to the error hook; the parse as a whole never fails (returns false).
  virtual bool Parse(std::string_view text);

  void SetCharset(int kind) { charset_ = kind; }
  int GetCharset() const { return charset_; }
  int GetLine() const { return line_; }

  // Line tags: `allowed` switches them on; a non-zero `prefix` restricts them to lines
  // beginning with that byte (the prefix is not part of the name).
  void SetLineTags(bool allowed, char prefix) { lineTagsAllowed_ = allowed; lineTagPrefix_ = prefix; }
  bool LineTagsAllowed() const { return lineTagsAllowed_; }
  char LineTagPrefix() const { return lineTagPrefix_; }

  // Tags whose body up to "[/name]" is kept verbatim in their "script" attribute.
  void AddRawTag(std::string name) { rawTags_.push_back(std::move(name)); }

  // Commands parsed after a text line that ends in `character` (one whole character),
  // or after any other text line when `character` has no list of its own.
  void ClearEndOfTextCommands() { generalCommands_.clear(); commandsByChar_.clear(); }
  void AddEndOfTextCommand(std::string command) { generalCommands_.push_back(std::move(command)); }
  void AddEndOfTextCommand(const std::string& character, std::string command) {
    commandsByChar_[character].push_back(std::move(command));
  }

 protected:
  // Hooks, in the order the tokenizer's owner overrides them. Their results are ignored.
  // Texts, names and lists passed to them are the tokenizer's scratch buffers, valid
  // only during the call; a hook may move from `arguments`. A tag's attributes come
  // sorted by name, each name once (a later attribute replaced an earlier one),
  // unless the derived parser asked for them as read (SetAttributesAsRead).
  virtual bool OnLineHead(std::size_t offset) { (void)offset; return false; }
  virtual bool OnText(std::string_view text) { (void)text; return false; }
  // `offset`: where the line feed that ends the text line stands.
  virtual bool OnLineEnd(std::size_t offset) { (void)offset; return false; }
  virtual bool OnLabel(std::string_view label) { (void)label; return false; }
  virtual bool OnTag(std::string_view name, const AttributeViews& attributes) {
    (void)name;
    (void)attributes;
    return false;
  }
  virtual bool OnLineTag(std::string_view name, Arguments& arguments) { (void)name; (void)arguments; return false; }
  virtual bool OnError(std::string_view message) { (void)message; return false; }
  virtual bool OnBlankLine() { return false; }

  // Parses `text` in place with this parser's settings: the line counter continues
  // from the enclosing parse and is restored afterwards. Insertions (line head, line
  // end, blank line, end-of-text commands) do not fire inside such a parse, so an
  // insertion text that itself holds a text line cannot recurse without end.
  void ParseInPlace(std::string_view text);
  bool IsNested() const { return depth_ > 1; }

  // With `asRead`, OnTag gets a tag's attributes in the order they were written,
  // a name as often as it was written (the last one counts), for a parser that sorts
  // them later or never; a raw tag's attributes still come sorted.
  void SetAttributesAsRead(bool asRead) { attributesAsRead_ = asRead; }
  // Whether OnLineHead, OnLineEnd and OnBlankLine are called (by default they are);
  // a derived parser with nothing to do in them turns them off.
  void SetLineHooks(bool on) { lineHooks_ = on; }

 private:
  class CScan;
  friend class CScan;

  // Buffers of the construct being read, one set per nesting level, kept from parse
  // to parse so that their capacity is reused.
  struct Scratch {
    // A run is passed on as a view of the text itself unless a CR or an escape had
    // to be taken out; then its bytes are copied into one of these.
    std::string text;
    std::string name;
    std::string cooked;  // attribute names and values of the current tag
    std::string script;  // the body of a raw tag
    struct Piece {
      std::size_t offset;  // into the text, or into `cooked`
      std::size_t size;
      bool cooked;
    };
    struct CookedAttribute {
      std::size_t index;  // in `attributes`
      Piece name;
      Piece value;
    };
    AttributeViews attributes;  // the current tag's, in reading order until it ends
    std::vector<CookedAttribute> cookedAttributes;
    Arguments arguments;
  };
  Scratch& ScratchAt(int depth);

  void Run(std::string_view text);
  bool HasEndOfTextCommands() const { return !generalCommands_.empty() || !commandsByChar_.empty(); }
  void RunEndOfTextCommands(const std::string& lastCharacter);
  const std::string& InvalidTagMessage();

  int line_ = 0;
  int charset_ = CHARSET_SJIS;
  bool lineTagsAllowed_ = true;
  char lineTagPrefix_ = 0;
  bool attributesAsRead_ = false;
  bool lineHooks_ = true;
  int depth_ = 0;
  std::vector<std::string> rawTags_;
  std::vector<std::string> generalCommands_;
  std::map<std::string, std::vector<std::string>> commandsByChar_;
  std::vector<std::unique_ptr<Scratch>> scratch_;
  std::string invalidTag_;
  int invalidTagCharset_ = -1;
};

}  // namespace virelle
