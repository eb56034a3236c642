#pragma once
// The global data file "saveg.dat" (read-block record and every "g." variable)
// and the system data file "system.dat" (every "s." variable), each a record in
// the "BOW" container: "BOW", a kind byte, a 32-bit version, then the record.
#include <cstdint>
#include <string>
#include <vector>

namespace virelle {

class CMainScript;

class CGlobalData {
 public:
  static constexpr std::uint32_t kVersion = 1000;
  static constexpr char kKindGlobal = 'G';
  static constexpr char kKindSystem = 'X';

  explicit CGlobalData(CMainScript& script) : m_script(script) {}

  // Writes "saveg.dat" when forced or when a "g." variable changed, then
  // "system.dat" when an "s." variable changed (force does not apply to it).
  void SavePersistent(bool force);
  // Reads one file of the save folder and applies it by kind ("G", "X"; other
  // kinds are read as nothing). Returns true when the file is missing, short,
  // foreign or of another version; the state is then untouched.
  bool LoadFile(const std::string& name);
  // Writes "BOW", `kind`, the version and `record` to `name` in the save folder
  // (folders created). A file that cannot be created is skipped silently.
  static void WriteFile(const std::string& name, char kind, const std::vector<std::uint8_t>& record);

  // Version of the last file read (0 for a file without the header).
  std::uint32_t DataVersion() const { return m_dataVersion; }
  // The folder files are written to and read from ("SaveDataPath", else the current folder).
  static std::string SaveFolder();

 private:
  CMainScript& m_script;
  std::uint32_t m_dataVersion = 0;
};

}  // namespace virelle
