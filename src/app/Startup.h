#pragma once
// Process start-up and shut-down: command line, folders, main archive, system.ini,
// screen-saver switches, save folder, then the application's run.
#include <string>
#include <vector>

#include "system/CIni.h"

namespace virelle {

// Exit statuses of the engine process.
enum EExitStatus : int {
  EXIT_OK = 0,
  EXIT_STARTUP_FAILURE = 1,
  EXIT_BAD_ARGUMENTS = 2,
};

// Stores the system.ini values in the registry under their "ini." names, with the
// "WINDOWS" section's overrides.
void StoreSystemIni(const CIni& ini);

// The main archive chosen for an executable and a game folder (both in the
// engine's backslash form): "<game folder>\<executable base name>.pfs", then
// "<game folder>\root.pfs", each only when it opens as a file; otherwise the
// executable itself, which may carry an appended archive.
std::string ChooseMainArchive(const std::string& executablePath, const std::string& gameFolder);

// Fixes "SaveDataPath" from "GameDataPath" and "ini.SavePath", creating its last folder.
void FixSaveDataPath();

// The whole process: returns the exit status.
int RunVirelle(const std::vector<std::string>& args);

}  // namespace virelle
