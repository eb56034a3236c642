/*
 * Loads "tag.ini" through a file factory into a CIni built with CHARSET_SJIS. A failed read
 * (ReadWholeFile returning true) yields null, which means there are no tag settings.
 */
#include "file/CPackFile.h"
#include "script/CKelParser.h"
#include "script/ScriptFile.h"
#include "system/CIni.h"

namespace virelle {

std::shared_ptr<const CIni> CKelParser::LoadTagSettings(const CFileFactory& files) {
  std::string text;
  if (ReadWholeFile(files, "tag.ini", text)) return nullptr;
  auto ini = std::make_shared<CIni>(CHARSET_SJIS);
  ini->Parse(text);
  return ini;
}

std::shared_ptr<const CIni> CKelParser::LoadTagSettings() { return LoadTagSettings(CKelPackFileFactory()); }

}  // namespace virelle
