#pragma once
// Path splitting with the engine's backslash separator.
#include <string>

namespace virelle {

class CFileName {
 public:
  explicit CFileName(std::string path, char separator = '\\') : path_(std::move(path)), sep_(separator) {}

  // Everything before the last separator; empty when there is none.
  std::string GetFolder() const;
  // The folder followed by the separator, or empty when the folder is empty.
  std::string GetFolderWithSeparator() const;
  // The name after the last separator, cut before its last '.'.
  std::string GetBaseNameWithoutExtension() const;
  // Folder with separator followed by the base name without extension.
  std::string GetPathWithoutExtension() const;
  const std::string& GetPath() const { return path_; }

 private:
  std::string path_;
  char sep_;
};

}  // namespace virelle
