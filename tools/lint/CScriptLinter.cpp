/*
 * Loads scripts through the game's file factory, parses them into blocks and checks each tag the
 * way the engine would meet it. Load caches every name it is asked for, including names that do
 * not open. So CheckPlace, Macros and repeated Check calls parse each file at most once. Macros
 * walks the macro files once, on the first unknown tag, and keeps the result for the rest of the
 * run. ListScripts is static and stands apart: it only walks the current folder and the top-level
 * archives in it.
 */
#include "CScriptLinter.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "encoding/LocalText.h"
#include "file/CArchiveRegistry.h"
#include "file/CPackFile.h"
#include "interpreter/CTagTable.h"
#include "interpreter/InterpreterMessages.h"
#include "interpreter/ScriptReader.h"
#include "script/CKelParser.h"
#include "script/ScriptFile.h"
#include "system/CIni.h"

namespace virelle {
namespace {

bool IsExpression(const std::string& value) { return !value.empty() && value[0] == '$'; }

// Only ASCII letters are folded, and only in `text`, so `suffix` must be given in lower case.
bool EndsWithIgnoringCase(const std::string& text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char c = text[text.size() - suffix.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

// A path from the folder walk is turned into the backslash form the engine uses for script names,
// such as "sub\a.iet".
std::string ToEngineName(const std::filesystem::path& relative) {
  std::string name = relative.generic_string();
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

}  // namespace

CScriptLinter::CScriptLinter(int charset, std::shared_ptr<const CIni> tagSettings, const CFileFactory& files)
    : charset_(charset), tagSettings_(std::move(tagSettings)), files_(files) {}

CScriptLinter::~CScriptLinter() = default;

const CScriptLinter::CScript* CScriptLinter::Load(const std::string& name) {
  auto cached = cache_.find(name);
  if (cached != cache_.end()) return cached->second.get();
  std::string text;
  std::string loaded = name;
  // ReadWholeFile's true result is taken as a failure to read. The bare name is tried first and
  // the ".iet" form second.
  if (ReadWholeFile(files_, loaded, text)) {
    loaded = name + ".iet";
    if (ReadWholeFile(files_, loaded, text)) {
      // The failure is cached as null so that later jumps to the same name do not read the disk
      // again.
      cache_[name] = nullptr;
      return nullptr;
    }
  }
  auto script = std::make_unique<CScript>();
  // This is the name that actually opened, so findings report "a.iet" even when a script asked for
  // "a".
  script->name = loaded;
  CKelParser parser(tagSettings_);
  parser.SetCharset(charset_);
  parser.Parse(text);
  script->blocks = parser.TakeBlocks();
  for (const ScriptBlockPtr& block : script->blocks) {
    if (block->IsLabel()) script->labels.insert(block->name);
  }
  return (cache_[name] = std::move(script)).get();
}

// The macro files the engine would search: "macro.iet" and every file a macro file
// adds with a literal "macroadd", in the order they are added.
const std::set<std::string>& CScriptLinter::Macros() {
  if (macros_) return *macros_;
  std::vector<std::string> names = {"macro.iet"};
  std::vector<std::pair<std::string, const CScriptBlockArray*>> files;
  // The loop runs by index because `names` grows while it runs and push_back may move its storage.
  // The duplicate check keeps macro files that add each other from looping.
  for (std::size_t i = 0; i < names.size(); ++i) {
    const CScript* script = Load(names[i]);
    // A file that does not open is still passed on with null blocks, keeping the list in the order
    // the files were added.
    files.emplace_back(names[i], script ? &script->blocks : nullptr);
    if (!script) continue;
    for (const ScriptBlockPtr& block : script->blocks) {
      if (!block->IsTag() || block->name != "macroadd") continue;
      const std::string& file = block->Get("file");
      // A "$" value is only known when the game runs, so it is skipped, like an empty one.
      if (!file.empty() && !IsExpression(file) && std::find(names.begin(), names.end(), file) == names.end()) {
        names.push_back(file);
      }
    }
  }
  macros_ = std::make_unique<std::set<std::string>>();
  for (const auto& [macro, file] : MacroNames(files)) macros_->insert(macro);
  return *macros_;
}

void CScriptLinter::CheckPlace(const CScript& script, const CScriptBlock& tag, std::vector<CFinding>& findings) {
  const std::string& file = tag.Get("file");
  const std::string& label = tag.Get("label");
  // A computed file or label cannot be checked before the game runs, so no finding is made.
  if (IsExpression(file) || IsExpression(label)) return;
  const CScript* target = file.empty() ? &script : Load(file);
  // An empty file means the script itself. An empty label only needs the file to open. For
  // example, [jump file="a.iet" label="x"] makes a finding when a.iet opens but has no label x, or
  // when it does not open at all.
  if (target != nullptr && (label.empty() || target->labels.count(label) != 0)) return;
  findings.push_back({script.name, tag.line,
                      "[" + tag.name + " file=\"" + file + "\" label=\"" + label + "\"] " +
                          LocalText(messages::kPlaceNotFound, charset_)});
}

bool CScriptLinter::Check(const std::string& name, std::vector<CFinding>& findings) {
  const CScript* script = Load(name);
  // Returning true here is the only way Check reports a script that cannot be opened. A script
  // that opens returns false, even when it has findings.
  if (script == nullptr) return true;
  for (const ScriptBlockPtr& block : script->blocks) {
    if (block->IsError()) {
      // An error block carries the parser's message in its name.
      findings.push_back({script->name, block->line, block->name});
      continue;
    }
    if (!block->IsTag() || block->name.empty() || block->name == "@" || block->name == "print") continue;
    if (block->name == "jump" || block->name == "call" || block->name == "link") {
      CheckPlace(*script, *block, findings);
    } else if (!CTagTable::IsTag(block->name) && Macros().count(block->name) == 0) {
      findings.push_back(
          {script->name, block->line, "[" + block->name + "] " + LocalText(messages::kUnknownTag, charset_)});
    }
  }
  return false;
}

std::vector<std::string> CScriptLinter::ListScripts(const CFileFactory& files) {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  std::error_code error;
  // A walk error ends the listing quietly with the names gathered so far.
  for (fs::recursive_directory_iterator it(".", error), end; !error && it != end; it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    const std::string name = ToEngineName(fs::relative(it->path(), ".", error));
    if (EndsWithIgnoringCase(name, ".iet")) {
      names.push_back(name);
    } else if (EndsWithIgnoringCase(name, ".pfs") && name.find('\\') == std::string::npos) {
      // Entries of the main archive keep their names; any other archive is reached
      // through its name as a folder prefix.
      auto pack = files.Create();
      auto* archive = dynamic_cast<CPackFile*>(pack.get());
      std::vector<std::string> entries;
      // A factory that does not make CPackFile objects, or a true result from ListFiles, skips
      // this archive.
      if (archive == nullptr || archive->ListFiles(name, entries)) continue;
      // For example, "bg.pfs" gives entries the prefix "bg\", and the main archive gives none.
      const std::string prefix = name == GetMainArchivePath() ? "" : name.substr(0, name.size() - 4) + "\\";
      for (const std::string& entry : entries) {
        if (EndsWithIgnoringCase(entry, ".iet")) names.push_back(prefix + entry);
      }
    }
  }
  std::sort(names.begin(), names.end());
  // The same name can come from a loose file and from the main archive, so duplicates are removed
  // after sorting.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace virelle
