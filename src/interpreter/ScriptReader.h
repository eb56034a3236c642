#pragma once
// Turning script files into block lists for the interpreter, and the macro
// names a set of macro files defines.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "interpreter/CMainScript.h"

namespace virelle {

class CFileFactory;

// Parses a whole script text with a fresh engine parser without tag settings.
CScriptBlockArray ParseScriptText(std::string_view text, int charset);

// The reader the engine uses: opens the file by name through `files` (loose files
// and archive entries; loose files only when null) and parses it with the tag
// settings of "tag.ini".
ScriptReader MakeFileScriptReader(std::shared_ptr<CFileFactory> files = nullptr);

// Names a macro call can reach, given the macro files in search order (file
// name and its parsed blocks): every label that is not a tag of the table (nor
// "@", nor "print", which never reach the macro lookup), paired with the first
// file that defines it, in order of first appearance.
std::vector<std::pair<std::string, std::string>> MacroNames(
    const std::vector<std::pair<std::string, const CScriptBlockArray*>>& macroFiles);

}  // namespace virelle
