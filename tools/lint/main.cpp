// virelle-lint GAME_DIR [FILE...]: reports script mistakes of a game before a player
// meets them, one line each in the engine's log form, converted to UTF-8.
// Exit status: 0 clean, 1 something was reported, 2 bad arguments.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "CScriptLinter.h"
#include "encoding/LocalText.h"
#include "file/CArchiveRegistry.h"
#include "file/CPackFile.h"
#include "file/FileSystem.h"
#include "script/CKelParser.h"
#include "script/ScriptFile.h"
#include "system/CDynamicVariables.h"
#include "system/CIni.h"

namespace {

int Usage(const char* message) {
  std::fprintf(stderr, "virelle-lint: %s\nusage: virelle-lint GAME_DIR [FILE...]\n", message);
  return 2;
}

// The game's character set: "CHARSET" of system.ini, section "SYSTEM", overridden by
// "WINDOWS"; Shift_JIS unless it names UTF-8.
int GameCharset(const virelle::CFileFactory& files) {
  std::string text;
  virelle::CIni ini;
  if (!virelle::ReadWholeFile(files, "system.ini", text)) ini.Parse(text);
  const std::string name = ini.GetString("WINDOWS", "CHARSET", ini.GetString("SYSTEM", "CHARSET", "Shift_JIS"));
  return virelle::CharsetFromName(name);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace virelle;
  if (argc < 2) return Usage("no game folder given");
  const std::string game = argv[1];
  if (SetCurrentFolder(game)) return Usage(("cannot enter the game folder " + game).c_str());
  CDynamicVariables::GetInstance().SetString("GameDataPath", game);

  CKelPackFileFactory files;
  const int charset = GameCharset(files);
  CDynamicVariables::GetInstance().SetString("ini.Charset", charset == CHARSET_UTF8 ? "utf-8" : "Shift_JIS");
  CScriptLinter linter(charset, CKelParser::LoadTagSettings(files), files);

  std::vector<std::string> names;
  for (int i = 2; i < argc; ++i) names.emplace_back(argv[i]);
  const bool explicitNames = !names.empty();
  if (!explicitNames) names = CScriptLinter::ListScripts(files);

  std::vector<CScriptLinter::CFinding> findings;
  for (const std::string& name : names) {
    if (linter.Check(name, findings) && explicitNames) return Usage(("cannot open script " + name).c_str());
  }
  for (const CScriptLinter::CFinding& f : findings) {
    const std::string line = f.file + "(" + std::to_string(f.line) + "): " + f.message;
    std::printf("%s\n", ToTerminalText(line, charset).c_str());
  }
  CArchiveRegistry::DeleteInstance();
  CDynamicVariables::DeleteInstance();
  return findings.empty() ? 0 : 1;
}
