/*
 * Drives a run from the command line to an exit status. RunVirelle parses switches into the shared
 * CDynamicVariables registry, settles the game folder, picks the main archive, reads system.ini
 * through it into "ini." entries, handles the screen-saver switches, fixes the save folder and
 * then creates and runs CVirelle. Paths are kept in a backslash form, and FromOs turns host
 * separators into it. Every return from RunVirelle deletes the registry instance.
 */
#include "app/Startup.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/AppMessages.h"
#include "app/CVirelle.h"
#include "app/IHostPlatform.h"
#include "encoding/LocalText.h"
#include "file/CArchiveRegistry.h"
#include "file/CPackFile.h"
#include "file/FileSystem.h"
#include "file/OsFileSystem.h"
#include "system/CDynamicVariables.h"
#include "system/CFileName.h"
#include "system/CommandLine.h"

namespace virelle {
namespace {

namespace fs = std::filesystem;

// Only separators change: "/home/a/b" becomes "\home\a\b".
std::string FromOs(const std::string& path) {
  std::string out = path;
  for (char& c : out)
    if (c == '/') c = '\\';
  return out;
}

bool OpensAsFile(const std::string& path) {
  std::FILE* file = OsOpenForRead(path);
  if (!file) return false;
  std::fclose(file);
  return true;
}

// Reads the /proc/self/exe link; any error gives an empty path rather than an exception.
std::string ExecutablePath() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : FromOs(exe.string());
}

// The game folder: the first positional argument when it names a folder, else the executable's folder.
std::string GameFolder(const ArgumentMap& args, const std::string& executablePath) {
  auto first = args.find("0");
  if (first != args.end() && !first->second.empty()) {
    std::error_code ec;
    fs::path p = fs::absolute(first->second, ec);
    if (!ec && fs::is_directory(p, ec)) {
      // lexically_normal keeps a trailing separator, so "/g/x/" gives "\g\x\" and the loop trims
      // it to "\g\x"; the size check leaves a lone "\" for the root.
      std::string folder = FromOs(p.lexically_normal().string());
      while (folder.size() > 1 && folder.back() == '\\') folder.pop_back();
      return folder;
    }
  }
  // A missing folder argument, or one that is not a directory, falls back here.
  return CFileName(executablePath).GetFolder();
}

// system.ini as a loose file or an archive entry; empty when it cannot be opened.
std::string ReadSystemIni() {
  CKelPackFile file;
  // A true result from Open means failure, so an absent file gives empty text and every system.ini
  // default applies.
  if (file.Open("system.ini")) return {};
  std::string text;
  ReadRest(file, text);
  return text;
}

}  // namespace

void StoreSystemIni(const CIni& ini) {
  CDynamicVariables& dv = CDynamicVariables::GetInstance();
  dv.SetString("ini.Boot", ini.GetString("SYSTEM", "BOOT", "main.iet"));
  dv.SetString("ini.Charset", ini.GetString("SYSTEM", "CHARSET", "Shift_JIS"));
  dv.SetString("ini.SavePath", ini.GetString("SYSTEM", "SAVEPATH", ""));
  dv.SetInt("ini.Width", ini.GetInt("WINDOW", "WIDTH", 800));
  dv.SetInt("ini.Height", ini.GetInt("WINDOW", "HEIGHT", 600));
  dv.SetInt("ini.Fps", ini.GetInt("WINDOW", "FPS", 60));
  dv.SetBool("ini.Frameless", ini.GetBool("WINDOW", "FRAMELESS", false));
  dv.SetBool("ini.Resizable", ini.GetBool("WINDOW", "RESIZABLE", false));
  dv.SetBool("ini.FixedAspectRatio", ini.GetBool("WINDOW", "FIXED_ASPECT_RATIO", false));
  dv.SetBool("ini.SideCut", ini.GetBool("WINDOW", "SIDECUT", false));
  dv.SetBool("ini.ScreenSaver", ini.GetBool("WINDOW", "SCREEN_SAVER", false));
  dv.SetString("ini.ScreenSaverTitle", ini.GetString("WINDOW", "SCREEN_SAVER_TITLE", ""));
  dv.SetBool("ini.ForceSoftwareRender", ini.GetBool("SYSTEM", "FORCE_SOFTWARE_RENDER", false));
  dv.SetInt("ini.DebugPort", ini.GetInt("SYSTEM", "DEBUGPORT", 80));

  // The platform section overrides what is present there; each lookup defaults to the value stored so far.
  const std::string W = "WINDOWS";
  // ScreenSaver, ScreenSaverTitle and DebugPort have no WINDOWS override.
  dv.SetInt("ini.Width", ini.GetInt(W, "WIDTH", dv.GetInt("ini.Width")));
  dv.SetInt("ini.Height", ini.GetInt(W, "HEIGHT", dv.GetInt("ini.Height")));
  dv.SetBool("ini.SideCut", ini.GetBool(W, "SIDECUT", dv.GetBool("ini.SideCut")));
  dv.SetString("ini.Boot", ini.GetString(W, "BOOT", dv.GetString("ini.Boot")));
  dv.SetString("ini.Charset", ini.GetString(W, "CHARSET", dv.GetString("ini.Charset")));
  dv.SetString("ini.SavePath", ini.GetString(W, "SAVEPATH", dv.GetString("ini.SavePath")));
  dv.SetInt("ini.Fps", ini.GetInt(W, "FPS", dv.GetInt("ini.Fps")));
  dv.SetBool("ini.Frameless", ini.GetBool(W, "FRAMELESS", dv.GetBool("ini.Frameless")));
  dv.SetBool("ini.Resizable", ini.GetBool(W, "RESIZABLE", dv.GetBool("ini.Resizable")));
  dv.SetBool("ini.FixedAspectRatio", ini.GetBool(W, "FIXED_ASPECT_RATIO", dv.GetBool("ini.FixedAspectRatio")));
  dv.SetBool("ini.ForceSoftwareRender",
             ini.GetBool(W, "FORCE_SOFTWARE_RENDER", dv.GetBool("ini.ForceSoftwareRender")));
  // SurfaceCacheSize is read only from WINDOWS and is 0 when absent there.
  dv.SetInt("ini.SurfaceCacheSize", ini.GetInt(W, "SURFACE_CACHE_SIZE", 0));
}

std::string ChooseMainArchive(const std::string& executablePath, const std::string& gameFolder) {
  // An empty game folder leaves both candidate names relative to the current folder.
  const std::string folder = gameFolder.empty() ? std::string() : gameFolder + "\\";
  std::string own = folder + CFileName(executablePath).GetBaseNameWithoutExtension() + ".pfs";
  if (OpensAsFile(own)) return own;
  std::string root = folder + "root.pfs";
  if (OpensAsFile(root)) return root;
  return executablePath;
}

void FixSaveDataPath() {
  CDynamicVariables& dv = CDynamicVariables::GetInstance();
  const std::string game = dv.GetString("GameDataPath");
  const std::string configured = dv.GetString("ini.SavePath");
  // No SavePath means saves go straight into the game folder.
  if (configured.empty()) {
    dv.SetString("SaveDataPath", game);
    return;
  }
  // SavePath is always joined under the game folder: "\g" and "save" give "\g\save".
  std::string save = game + "\\" + configured;
  OsCreateFolder(save);  // one level only; failures show up when saving
  dv.SetString("SaveDataPath", save);
}

int RunVirelle(const std::vector<std::string>& args) {
  CDynamicVariables& dv = CDynamicVariables::GetInstance();
  ArgumentMap arguments = ParseCommandLine(JoinArguments(args));
  dv.SetArguments("ApplicationArguments", arguments);

  // Scripted input and screenshots are named relative to the shell's directory, not the game folder.
  std::error_code cwdError;
  // Captured before SetCurrentFolder below is given the game folder; on error the path is empty.
  const std::string shellDirectory = fs::current_path(cwdError).string();
  CScriptedInput scripted;
  if (auto input = arguments.find("input"); input != arguments.end()) {
    std::string error;
    // LoadFile reports failure with a true result and fills `error`; the run stops before any
    // platform exists.
    if (scripted.LoadFile(input->second, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      CDynamicVariables::DeleteInstance();
      return EXIT_BAD_ARGUMENTS;
    }
  }

  // The mixed sound is written only by headless runs, which have no device to play it.
  if (arguments.count("audio-out") != 0 && arguments.count("headless") == 0) {
    std::fprintf(stderr, "-audio-out needs -headless\n");
    CDynamicVariables::DeleteInstance();
    return EXIT_BAD_ARGUMENTS;
  }

  const std::string exe = ExecutablePath();
  dv.SetString("ApplicationPath", exe);
  const std::string game = GameFolder(arguments, exe);
  // With no game folder the current folder becomes the root "\".
  SetCurrentFolder(game.empty() ? std::string("\\") : game);
  dv.SetString("GameDataPath", game);

  std::unique_ptr<IHostPlatform> platform = CreatePlatform(arguments.count("headless") != 0);
  // Set before ReadSystemIni so system.ini can be found inside the chosen archive.
  SetMainArchivePath(ChooseMainArchive(exe, game));

  CIni ini;
  ini.Parse(ReadSystemIni());
  StoreSystemIni(ini);

  if (dv.GetBool("ini.ScreenSaver")) {
    // A "p" or "P" switch ends the run at once with success.
    if (arguments.count("p") || arguments.count("P")) {
      CDynamicVariables::DeleteInstance();
      return EXIT_OK;
    }
    // Without "s" or "S" the title is shown as a message and the run ends; only with it does a
    // screen-saver build go on to run the game.
    if (!arguments.count("s") && !arguments.count("S")) {
      platform->ShowMessage("", ToTerminalText(dv.GetString("ini.ScreenSaverTitle"), CHARSET_SJIS), false);
      CDynamicVariables::DeleteInstance();
      return EXIT_OK;
    }
  }

  // Must follow StoreSystemIni, since it reads ini.SavePath.
  FixSaveDataPath();

  int status = EXIT_OK;
  {
    // The inner scope destroys the app before the registry instance is deleted below.
    CVirelle app(*platform, arguments, std::move(scripted), shellDirectory);
    // Create returns true on failure; the error message is shown and Run is never called.
    if (app.Create()) {
      platform->ShowMessage(std::string(msg::kStartupErrorCaption), std::string(msg::kStartupError), true);
      status = EXIT_STARTUP_FAILURE;
    } else {
      status = app.Run();
    }
  }
  CDynamicVariables::DeleteInstance();
  return status;
}

}  // namespace virelle
