/*
 * Builds the loop file's name by turning the 'a' of an "_a" that ends the base name into 'b'. The
 * folders and the extension stay as they are.
 */
#include "sound/ISound.h"

namespace virelle {

std::string IntroLoopName(const std::string& file) {
  const std::size_t slash = file.find_last_of("\\/");
  std::size_t dot = file.rfind('.');
  // A dot inside a folder name is not an extension, so in that case the base name runs to the end
  // of the path.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = file.size();
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  if (dot < base + 2 || file.compare(dot - 2, 2, "_a") != 0) return {};
  std::string next = file;
  next[dot - 1] = 'b';
  return next;
}

}  // namespace virelle
