#include <fstream>
#include <iterator>

#include "script/CKelParser.h"
#include "system/CIni.h"

namespace virelle {

std::shared_ptr<const CIni> CKelParser::LoadTagSettings() {
  std::ifstream in("tag.ini", std::ios::binary);
  if (!in) return nullptr;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto ini = std::make_shared<CIni>(CHARSET_SJIS);
  ini->Parse(text);
  return ini;
}

}  // namespace virelle
