/*
 * Saves and loads the two persistent data files. SavePersistent builds a numbered CSerializer
 * record from the script's read-block record and exported variables, and WriteFile puts the 8-byte
 * header in front of it. LoadFile checks the size, header and version, then hands the body to a
 * CSerializer and imports its fields into the script. Every path goes through PathOf.
 */
#include "save/CGlobalData.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "interpreter/CMainScript.h"
#include "save/CSerializer.h"
#include "system/CDynamicVariables.h"
#include "variable/CKelVariables.h"

namespace virelle {

namespace {

// Save files larger than this are not ours: refuse them instead of reading them whole.
constexpr std::uintmax_t kMaxFileSize = 256u << 20;

// Backslashes in the name also become slashes, so "sub\\a.dat" names a subfolder on any platform.
// An empty folder leaves the path relative to the working directory.
std::filesystem::path PathOf(const std::string& name) {
  std::string folder = CGlobalData::SaveFolder();
  std::string local = name;
  for (char& c : local)
    if (c == '\\') c = '/';
  return folder.empty() ? std::filesystem::path(local) : std::filesystem::path(folder) / local;
}

std::vector<std::uint8_t> Bytes(CSerializer& serializer) {
  auto span = serializer.Finish();
  return std::vector<std::uint8_t>(span.begin(), span.end());
}

}  // namespace

std::string CGlobalData::SaveFolder() {
  std::string folder = CDynamicVariables::GetInstance().GetString("SaveDataPath");
  for (char& c : folder)
    if (c == '\\') c = '/';
  return folder;
}

void CGlobalData::WriteFile(const std::string& name, char kind, const std::vector<std::uint8_t>& record) {
  std::filesystem::path path = PathOf(name);
  std::error_code error;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return;
  std::uint8_t header[8] = {'B', 'O', 'W', std::uint8_t(kind), 0, 0, 0, 0};
  // The version is stored little-endian: 1000 gives the bytes E8 03 00 00.
  for (int i = 0; i < 4; ++i) header[4 + i] = std::uint8_t(kVersion >> (8 * i));
  out.write(reinterpret_cast<const char*>(header), sizeof header);
  out.write(reinterpret_cast<const char*>(record.data()), std::streamsize(record.size()));
}

void CGlobalData::SavePersistent(bool force) {
  CKelVariables& variables = m_script.Variables();
  // TakeGlobalChanged is evaluated before force, so its flag is consumed even on a forced save.
  if (variables.TakeGlobalChanged() || force) {
    CSerializer record;
    record.Write(m_script.VisitedRecord(), 1);
    record.Write(variables.ExportPrefix("g."), 2);
    WriteFile("saveg.dat", kKindGlobal, Bytes(record));
  }
  if (variables.TakeSystemChanged()) {
    CSerializer record;
    record.Write(variables.ExportPrefix("s."), 1);
    WriteFile("system.dat", kKindSystem, Bytes(record));
  }
}

bool CGlobalData::LoadFile(const std::string& name) {
  std::filesystem::path path = PathOf(name);
  std::error_code error;
  std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error || size > kMaxFileSize) return true;
  std::ifstream in(path, std::ios::binary);
  if (!in) return true;
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 8) return true;
  if (std::memcmp(bytes.data(), "BOW", 3) != 0) {
    // A non-"BOW" file whose bytes 1 to 3 and 5 to 7 are zero records version 0 before failing.
    // Any other foreign file leaves the previous version in place.
    if (!bytes[1] && !bytes[2] && !bytes[3] && !bytes[5] && !bytes[6] && !bytes[7]) m_dataVersion = 0;
    return true;
  }
  std::uint32_t version = 0;
  for (int i = 0; i < 4; ++i) version |= std::uint32_t(bytes[4 + i]) << (8 * i);
  m_dataVersion = version;
  // Only versions 1000 to 1099 are applied, but m_dataVersion is already updated when this rejects
  // the file.
  if (version / 100 != 10) return true;
  CSerializer record;
  record.SetRecord(bytes.data() + 8, std::uint32_t(bytes.size() - 8));
  switch (bytes[3]) {
    case kKindGlobal: {
      // Reading into the current record means a file without field 1 keeps it rather than emptying
      // it.
      std::map<std::string, std::set<int>> visited = m_script.VisitedRecord();
      record.Read(visited, 1);
      m_script.SetVisitedRecord(visited);
      std::map<std::string, std::string> values;
      record.Read(values, 2);
      m_script.Variables().ImportValues(values);
      break;
    }
    case kKindSystem: {
      std::map<std::string, std::string> values;
      record.Read(values, 1);
      m_script.Variables().ImportValues(values);
      break;
    }
    default:
      break;
  }
  return false;
}

}  // namespace virelle
