/*
 * Splits command-line text into switches and positional values in a single forward scan. It also
 * rebuilds such text from shell-split arguments, quoting where that is needed.
 */
#include "system/CommandLine.h"

namespace virelle {

ArgumentMap ParseCommandLine(std::string_view text) {
  ArgumentMap map;
  std::size_t pos = 0;
  int positional = 0;
  const std::size_t n = text.size();
  auto skipSpaces = [&]() {
    while (pos < n && text[pos] == ' ') ++pos;
  };

  while (true) {
    skipSpaces();
    if (pos >= n) break;
    std::string key;
    if (text[pos] == '-') {
      ++pos;
      if (pos < n && text[pos] == '-') ++pos;  // "--name" is "-name"
      while (pos < n && text[pos] != ' ') key.push_back(text[pos++]);
      skipSpaces();
      // A switch followed by the end or by another switch gets an empty value, so "-a -b x" gives
      // a="" and b="x".
      if (pos >= n || text[pos] == '-') {
        map[key] = std::string();
        continue;
      }
    } else {
      key = std::to_string(positional++);
    }
    // The value.
    char delimiter = ' ';
    // A quoted value may hold spaces. An unclosed quote runs to the end of the text.
    if (text[pos] == '"' || text[pos] == '\'') delimiter = text[pos++];
    std::string value;
    while (pos < n && text[pos] != delimiter) value.push_back(text[pos++]);
    if (pos < n) ++pos;  // the delimiter
    skipSpaces();
    map[key] = std::move(value);
  }
  return map;
}

std::string JoinArguments(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) {
    if (!text.empty()) text.push_back(' ');
    // An empty argument is quoted so that it survives as an empty value. An argument holding '"'
    // is wrapped in single quotes instead.
    if (arg.find(' ') != std::string::npos || arg.empty()) {
      char quote = arg.find('"') == std::string::npos ? '"' : '\'';
      text.push_back(quote);
      text += arg;
      text.push_back(quote);
    } else {
      text += arg;
    }
  }
  return text;
}

}  // namespace virelle
