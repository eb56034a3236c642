/*
 * Turns script text into block lists through one shared helper that sets the charset, parses the
 * text and takes the blocks. The text entry point uses a parser with no settings. The file reader
 * is a closure that keeps the file factory and builds a new parser from that factory on each call.
 * MacroNames does no parsing: it scans block lists that are already parsed and collects label
 * names with the file each one first appears in.
 */
#include "interpreter/ScriptReader.h"

#include <set>

#include "file/CFile.h"
#include "script/CKelParser.h"
#include "system/CIni.h"

namespace virelle {

namespace {

CScriptBlockArray Parse(CKelParser& parser, std::string_view text, int charset) {
  parser.SetCharset(charset);
  parser.Parse(text);
  return parser.TakeBlocks();
}

}  // namespace

CScriptBlockArray ParseScriptText(std::string_view text, int charset) {
  CKelParser parser(std::shared_ptr<const CIni>{});
  return Parse(parser, text, charset);
}

ScriptReader MakeFileScriptReader(std::shared_ptr<CFileFactory> files) {
  if (!files) files = std::make_shared<CFileFactory>();
  // The closure keeps the factory alive through its shared_ptr copy, so the reader stays usable
  // after the caller drops its own pointer.
  return [files](const std::string& name, int charset, CScriptBlockArray& blocks) {
    std::unique_ptr<CFile> file = files->Create();
    // When Open returns true the reader returns true at once and leaves `blocks` as it was; only a
    // successful open replaces them.
    if (file->Open(name)) return true;
    std::string text;
    ReadRest(*file, text);
    CKelParser parser(*files);  // reads "tag.ini" for every file, as settings may change
    blocks = Parse(parser, text, charset);
    return false;
  };
}

std::vector<std::pair<std::string, std::string>> MacroNames(
    const std::vector<std::pair<std::string, const CScriptBlockArray*>>& macroFiles) {
  std::vector<std::pair<std::string, std::string>> names;
  std::set<std::string> seen;
  for (const auto& [file, blocks] : macroFiles) {
    if (!blocks) continue;
    // Labels are read without building the blocks.
    for (std::size_t i = 0; i < blocks->size(); ++i) {
      if (blocks->TypeAt(i) != CScriptBlock::TYPE_LABEL) continue;
      const std::string name(blocks->NameAt(i));
      if (name.empty() || name == "@" || name == "print" || CTagTable::IsTag(name)) continue;
      // insert reports whether the name is new, so the first file keeps it: "foo" labelled in a.ks
      // and then in b.ks gives only (foo, a.ks).
      if (seen.insert(name).second) names.emplace_back(name, file);
    }
  }
  return names;
}

}  // namespace virelle
