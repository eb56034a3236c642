/*
 * Checks the startup helpers against a real temporary folder and the shared variable store. It
 * covers how the system settings fill the ini.* variables with defaults and overrides, which
 * archive is chosen as the main one, and how the save folder path is built and created. Paths are
 * handed over in backslash form. Each test that touches the variable store deletes the singleton
 * at its end, so the next test starts from defaults.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/Startup.h"
#include "system/CDynamicVariables.h"

using namespace virelle;
namespace fs = std::filesystem;

namespace {

// Gives a path in the backslash form that the startup functions are given and compared against
// here.
std::string Backslashed(const fs::path& p) {
  std::string s = p.string();
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

struct TempDir {
  fs::path path;
  // The folder is named after the run's random seed and the test's name, so different tests don't
  // share it, and anything left over from an earlier run is removed first.
  TempDir() {
    path = fs::temp_directory_path() / ("virelle-startup-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                        "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
  void Touch(const std::string& name) { std::ofstream(path / name) << "x"; }
};

}  // namespace

TEST(Startup, SystemIniDefaultsAndOverrides) {
  CIni empty;
  StoreSystemIni(empty);
  CDynamicVariables& dv = CDynamicVariables::GetInstance();
  EXPECT_EQ(dv.GetInt("ini.Width"), 800);
  EXPECT_EQ(dv.GetInt("ini.Height"), 600);
  EXPECT_EQ(dv.GetString("ini.Boot"), "main.iet");
  EXPECT_EQ(dv.GetString("ini.Charset"), "Shift_JIS");
  EXPECT_EQ(dv.GetInt("ini.SurfaceCacheSize"), 0);

  CIni ini;
  ini.Parse(
      "[SYSTEM]\nBOOT=\n[WINDOW]\nWIDTH=1024\nHEIGHT=\nFRAMELESS=yes\nRESIZABLE=2\nSURFACE_CACHE_SIZE=99\n"
      "SCREEN_SAVER_TITLE=t\n[WINDOWS]\nWIDTH=1280\nCHARSET=UTF-8\nSURFACE_CACHE_SIZE=4096\nSCREEN_SAVER=1\n");
  StoreSystemIni(ini);
  EXPECT_EQ(dv.GetInt("ini.Width"), 1280);
  EXPECT_EQ(dv.GetInt("ini.Height"), 600);
  EXPECT_EQ(dv.GetString("ini.Boot"), "");
  EXPECT_EQ(dv.GetString("ini.Charset"), "UTF-8");
  EXPECT_FALSE(dv.GetBool("ini.Frameless"));
  EXPECT_TRUE(dv.GetBool("ini.Resizable"));
  EXPECT_EQ(dv.GetInt("ini.SurfaceCacheSize"), 4096);
  EXPECT_FALSE(dv.GetBool("ini.ScreenSaver"));  // no override for the screen-saver keys
  EXPECT_EQ(dv.GetString("ini.ScreenSaverTitle"), "t");
  CDynamicVariables::DeleteInstance();
}

TEST(Startup, MainArchiveChoice) {
  TempDir dir;
  const std::string folder = Backslashed(dir.path);
  const std::string exe = "\\usr\\bin\\game";
  // With no archive next to it, the executable itself is the main archive.
  EXPECT_EQ(ChooseMainArchive(exe, folder), exe);
  fs::create_directory(dir.path / "root.pfs");  // a folder is not an archive
  EXPECT_EQ(ChooseMainArchive(exe, folder), exe);
  fs::remove(dir.path / "root.pfs");
  dir.Touch("root.pfs");
  // A plain file named root.pfs is taken. Once game.pfs exists, named after the executable, it
  // wins over root.pfs.
  EXPECT_EQ(ChooseMainArchive(exe, folder), folder + "\\root.pfs");
  dir.Touch("game.pfs");
  EXPECT_EQ(ChooseMainArchive(exe, folder), folder + "\\game.pfs");
}

TEST(Startup, SaveFolderCreatesOneLevel) {
  TempDir dir;
  CDynamicVariables& dv = CDynamicVariables::GetInstance();
  dv.SetString("GameDataPath", Backslashed(dir.path));

  dv.SetString("ini.SavePath", "");
  FixSaveDataPath();
  // An empty SavePath puts saves straight into the game data folder.
  EXPECT_EQ(dv.GetString("SaveDataPath"), Backslashed(dir.path));

  dv.SetString("ini.SavePath", "save");
  FixSaveDataPath();
  EXPECT_EQ(dv.GetString("SaveDataPath"), Backslashed(dir.path) + "\\save");
  EXPECT_TRUE(fs::is_directory(dir.path / "save"));

  dv.SetString("ini.SavePath", "a\\b");
  FixSaveDataPath();
  // Only the last folder level is created. While a is missing, a\b is not made, and it appears
  // only after a is created.
  EXPECT_FALSE(fs::exists(dir.path / "a"));  // intermediate folders are not created
  fs::create_directory(dir.path / "a");
  FixSaveDataPath();
  EXPECT_TRUE(fs::is_directory(dir.path / "a" / "b"));
  CDynamicVariables::DeleteInstance();
}
