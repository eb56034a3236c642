#pragma once
// Checks the scripts of one game the way the engine would meet them: error blocks of
// the parser, jumps, calls and links to files or labels that do not exist, and tags
// that are neither engine tags nor macros. Runs in the game folder (the current one).
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "script/CScriptBlock.h"
#include "script/CScriptBlockArray.h"

namespace virelle {

class CFileFactory;
class CIni;

class CScriptLinter {
 public:
  // One finding, in the engine's log form "file(line): message" (game character set).
  struct CFinding {
    std::string file;
    int line = 0;
    std::string message;
  };

  CScriptLinter(int charset, std::shared_ptr<const CIni> tagSettings, const CFileFactory& files);
  ~CScriptLinter();

  // Checks the script `name` (found as the engine finds it: the name, then the name
  // plus ".iet"); appends what it finds to `findings`. True when it cannot be opened.
  bool Check(const std::string& name, std::vector<CFinding>& findings);

  // Every script name of the game folder: loose ".iet" files and ".iet" entries of the
  // pack archives beside them, with backslash separators, sorted, each name once.
  static std::vector<std::string> ListScripts(const CFileFactory& files);

 private:
  struct CScript {
    std::string name;  // the name it was loaded under
    CScriptBlockArray blocks;
    std::set<std::string> labels;
  };

  const CScript* Load(const std::string& name);
  const std::set<std::string>& Macros();
  void CheckPlace(const CScript& script, const CScriptBlock& tag, std::vector<CFinding>& findings);

  int charset_;
  std::shared_ptr<const CIni> tagSettings_;
  const CFileFactory& files_;
  std::map<std::string, std::unique_ptr<CScript>> cache_;  // null: the name does not open
  std::unique_ptr<std::set<std::string>> macros_;
};

}  // namespace virelle
