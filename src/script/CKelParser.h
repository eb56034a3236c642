#pragma once
// The engine's script parser: builds CScriptBlock records from the tokenizer's hooks,
// checks required attributes and applies the preprocessing rules ("&" directives,
// line tags named through tag.ini, automatic insertions, end-of-text commands).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/CScriptBlock.h"
#include "script/CScriptBlockArray.h"
#include "script/CScriptParser.h"

namespace virelle {

class CIni;
class CFileFactory;

class CKelParser : public CScriptParser {
 public:
  // Reads "tag.ini" through the archive-aware file layer (a loose file first, then
  // the archives); the document is absent when it cannot be opened.
  CKelParser();
  explicit CKelParser(const CFileFactory& files);
  // Uses `tagSettings` as the tag settings document; null means there is none.
  explicit CKelParser(std::shared_ptr<const CIni> tagSettings);
  ~CKelParser() override;

  bool Parse(std::string_view text) override;

  const CScriptBlockArray& GetBlocks() const { return blocks_; }
  // Moves the produced blocks out (the parser's list is left empty).
  CScriptBlockArray TakeBlocks() {
    CScriptBlockArray taken = std::move(blocks_);
    blocks_.clear();
    return taken;
  }

  // Reads the tag settings document "tag.ini" through `files`; null when absent.
  static std::shared_ptr<const CIni> LoadTagSettings(const CFileFactory& files);
  static std::shared_ptr<const CIni> LoadTagSettings();

 protected:
  bool OnLineHead(std::size_t offset) override;
  bool OnText(std::string_view text) override;
  bool OnLineEnd(std::size_t offset) override;
  bool OnLabel(std::string_view label) override;
  bool OnTag(std::string_view name, const AttributeViews& attributes) override;
  bool OnLineTag(std::string_view name, Arguments& arguments) override;
  bool OnError(std::string_view message) override;
  bool OnBlankLine() override;

 private:
  // Room for about as many blocks as a script of `bytes` bytes usually holds.
  void Reserve(std::size_t bytes);
  void Append(int type, std::string_view name);
  void ErrorMessage(std::string_view utf8Message);
  void ApplyDirective(std::string_view name, const AttributeViews& attributes);

  CScriptBlockArray blocks_;
  std::shared_ptr<const CIni> tagSettings_;
  std::string blankLineText_;
  std::string lineHeadText_;
  std::string lineEndText_;
};

}  // namespace virelle
