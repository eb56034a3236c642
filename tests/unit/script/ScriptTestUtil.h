#pragma once
// Helpers for the script front-end tests: run a parser over a text and describe the
// blocks as "<kind><line>:<name>{attr=value,...}" in UTF-8 (T text, L label, G tag, E error).
#include <memory>
#include <string>
#include <vector>

#include "encoding/LocalText.h"
#include "script/CKelParser.h"
#include "system/CIni.h"

namespace virelle::testing_script {

inline std::string Describe(const CScriptBlock& block, int charset) {
  static const char kKinds[] = "TLGE";
  std::string out(1, block.type >= 0 && block.type < 4 ? kKinds[block.type] : '?');
  out += std::to_string(block.line) + ":" + ToTerminalText(block.name, charset);
  if (!block.attributes.empty()) {
    out += "{";
    bool first = true;
    for (const auto& [name, value] : block.attributes) {
      if (!first) out += ",";
      first = false;
      out += ToTerminalText(name, charset) + "=" + ToTerminalText(value, charset);
    }
    out += "}";
  }
  return out;
}

inline std::shared_ptr<const CIni> MakeIni(const std::string& text) {
  auto ini = std::make_shared<CIni>();
  ini->Parse(text);
  return ini;
}

inline std::vector<std::string> ParseToStrings(const std::string& script, int charset = CHARSET_SJIS,
                                               std::shared_ptr<const CIni> tagSettings = nullptr) {
  CKelParser parser(std::move(tagSettings));
  parser.SetCharset(charset);
  parser.Parse(script);
  std::vector<std::string> out;
  for (const ScriptBlockPtr& block : parser.GetBlocks()) out.push_back(Describe(*block, charset));
  return out;
}

}  // namespace virelle::testing_script
