// The var tag's file queries: "file_exist", "file_update_time", "file_crc".
#include <array>
#include <cstdio>
#include <vector>

#include "file/FileSystem.h"
#include "system/CDynamicVariables.h"
#include "variable/CVarTag.h"
#include "variable/TextCodec.h"

namespace virelle {
namespace {

// Makes the save folder current for the lifetime of the object, then the game folder again.
class CInSaveFolder {
 public:
  // An inactive object changes no folder.
  explicit CInSaveFolder(bool active) : active_(active) {
    if (active_) SetCurrentFolder(CDynamicVariables::GetInstance().GetString("SaveDataPath"));
  }
  // Restores the game folder, not whichever folder was current at construction.
  ~CInSaveFolder() {
    if (active_) SetCurrentFolder(CDynamicVariables::GetInstance().GetString("GameDataPath"));
  }
  CInSaveFolder(const CInSaveFolder&) = delete;
  CInSaveFolder& operator=(const CInSaveFolder&) = delete;

 private:
  bool active_;
};

}  // namespace

void CVarTag::RegisterFileFunctions() {
  // A false return from Open means the file opened; the inner scope drops the file, then restores
  // the game folder, before the result is stored.
  Register("file_exist", [this](const Attributes& a, const std::string& name, Context& c) {
    bool exists;
    {
      CInSaveFolder folder(Flag(a, "save"));
      std::unique_ptr<CFile> file = fileFactory_->Create();
      exists = file && !file->Open(std::string(Text(a, "file")));
    }
    c.variables.SetInt(name, exists ? 1 : 0);
  });

  // Always runs with the save folder current; the fields are seconds, minutes, hour, day,
  // zero-based month and years since 1900, so fields[4] of 0 gives month 1. A missing file stores
  // the "noexist" text.
  Register("file_update_time", [](const Attributes& a, const std::string& name, Context& c) {
    std::array<int, 9> fields{};
    bool found;
    {
      CInSaveFolder folder(true);
      found = GetFileUpdateTime(std::string(Text(a, "file")), &fields) != 0;
    }
    if (!found) {
      c.variables.SetString(name, Text(a, "noexist"));
      return;
    }
    c.variables.SetString(name, FormatDate(Text(a, "format"), fields[5] + 1900, fields[4] + 1, fields[3], fields[2],
                                           fields[1], fields[0]));
  });

  Register("file_crc", [](const Attributes& a, const std::string& name, Context& c) {
    CFile file;  // a loose file of the game folder; archives are not consulted
    std::string result;
    // Reads 1 MiB chunks, continuing the CRC across them; a CRC of 0xAB prints "ab", "AB" with
    // caps and "0xab" with zerox. A failed open stores the empty text.
    if (!file.Open(std::string(Text(a, "file")))) {
      std::vector<std::uint8_t> chunk(1 << 20);
      std::uint32_t crc = 0;
      for (std::uint32_t n; (n = file.Read(chunk.data(), static_cast<std::uint32_t>(chunk.size()))) > 0;)
        crc = Crc32(crc, chunk.data(), n);
      char buffer[16];
      // At most eight hex digits, so 16 bytes hold the text.
      std::snprintf(buffer, sizeof buffer, Flag(a, "caps") ? "%X" : "%x", crc);
      result = Flag(a, "zerox") ? std::string("0x") + buffer : std::string(buffer);
    }
    c.variables.SetString(name, result);
  });
}

}  // namespace virelle
