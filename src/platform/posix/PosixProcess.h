#pragma once
#include <string>
#include <vector>

namespace virelle {

// Starts `argv` (argv[0] looked up in PATH) detached from the engine, without a
// shell: every element reaches the program as one argument. True on failure to fork.
bool StartDetachedProcess(const std::vector<std::string>& argv);

}  // namespace virelle
