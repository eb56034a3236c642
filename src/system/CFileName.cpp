#include "system/CFileName.h"

namespace virelle {

std::string CFileName::GetFolder() const {
  auto pos = path_.rfind(sep_);
  return pos == std::string::npos ? std::string() : path_.substr(0, pos);
}

std::string CFileName::GetFolderWithSeparator() const {
  std::string folder = GetFolder();
  if (!folder.empty()) folder.push_back(sep_);
  return folder;
}

std::string CFileName::GetBaseNameWithoutExtension() const {
  auto pos = path_.rfind(sep_);
  std::string name = pos == std::string::npos ? path_ : path_.substr(pos + 1);
  auto dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string CFileName::GetPathWithoutExtension() const {
  return GetFolderWithSeparator() + GetBaseNameWithoutExtension();
}

}  // namespace virelle
