#pragma once
#include <cstdio>

namespace virelle {

// True when `stream` writes to a terminal (tools colour their output only there).
bool IsTerminal(std::FILE* stream);

}  // namespace virelle
