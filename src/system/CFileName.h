#pragma once
// Path splitting with the engine's backslash separator.
#include <string>

#include "system/Charset.h"

namespace virelle {

class CFileName {
 public:
  // The path is scanned in `charset`, so a trail byte equal to the separator
  // (Shift_JIS 0x5C) never splits a character.
  explicit CFileName(std::string path, int charset = CHARSET_SJIS, char separator = '\\')
      : path_(std::move(path)), charset_(charset), sep_(separator) {}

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
  // Position of the last separator that is a character of its own, or npos.
  std::size_t LastSeparator() const;

  std::string path_;
  int charset_;
  char sep_;
};

}  // namespace virelle
