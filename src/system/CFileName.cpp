/*
 * Splits a path at its last separator, walking it character by character in the path's charset.
 * Every getter is built on LastSeparator.
 */
#include "system/CFileName.h"

namespace virelle {

std::size_t CFileName::LastSeparator() const {
  std::size_t last = std::string::npos;
  for (std::size_t i = 0; i < path_.size();) {
    std::size_t n = CharLengthAt(path_, i, charset_);
    // Only a single-byte character counts, so a 0x5C trail byte inside a double-byte character
    // never marks a folder.
    if (n == 1 && path_[i] == sep_) last = i;
    i += n;
  }
  return last;
}

std::string CFileName::GetFolder() const {
  auto pos = LastSeparator();
  return pos == std::string::npos ? std::string() : path_.substr(0, pos);
}

std::string CFileName::GetFolderWithSeparator() const {
  std::string folder = GetFolder();
  if (!folder.empty()) folder.push_back(sep_);
  return folder;
}

std::string CFileName::GetBaseNameWithoutExtension() const {
  auto pos = LastSeparator();
  std::string name = pos == std::string::npos ? path_ : path_.substr(pos + 1);
  // The dot is searched only after the separator, so "dir.x\file" gives "file" and not "dir".
  auto dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string CFileName::GetPathWithoutExtension() const {
  return GetFolderWithSeparator() + GetBaseNameWithoutExtension();
}

}  // namespace virelle
