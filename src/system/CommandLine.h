#pragma once
// Parsing of the command line into the argument map.
#include <string>
#include <string_view>
#include <vector>

#include "system/CDynamicVariables.h"

namespace virelle {

// Parses a command-line text. A token that begins with '-' (or "--") is a switch
// whose key runs to the next space and whose value is the next token unless that
// is another switch; other tokens are positional, stored under "0", "1", ... A
// value that begins with '"' or '\'' runs to the matching quote. Only the space
// separates tokens. On this platform '/' begins a path, never a switch.
ArgumentMap ParseCommandLine(std::string_view text);

// Rebuilds the command-line text from the arguments the shell split: a token
// holding a space is quoted, so that ParseCommandLine gives it back whole.
std::string JoinArguments(const std::vector<std::string>& args);

}  // namespace virelle
