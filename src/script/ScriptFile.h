#pragma once
// Reading whole script-side text files (scenarios, tag.ini) through the file layer.
#include <string>

namespace virelle {

class CFileFactory;

// Reads all of `name` into `text` through a file object of `files`. True on failure
// (the file cannot be opened); `text` is then empty.
bool ReadWholeFile(const CFileFactory& files, const std::string& name, std::string& text);

}  // namespace virelle
