#pragma once
// The "var" tag: assignment ("data") and the library of system functions selected by
// "system". The interpreter owns one CVarTag, hands it each var tag's attributes (with
// "$" values already evaluated) and a context; later subsystems add their queries
// ("screen_width", layer, message, sound and font queries) with Register.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>

#include "file/CFile.h"
#include "script/CAttributeMap.h"
#include "variable/CKelVariables.h"

namespace virelle {

class CVarTag {
 public:
  // The var tag's attributes, as the parsed block holds them (no copy per tag).
  using Attributes = CAttributeMap;
  // Receives one finished log line (without indentation) in the game's character set.
  using LogSink = std::function<void(int level, std::string_view line)>;

  struct Context {
    CKelVariables& variables;
    std::mt19937& random;
    const LogSink& log;
    std::string_view scriptFile;  // for the "%s(%d): " prefix of log lines
    int line = 0;
    int charset = 0;  // the game's character set (0 Shift_JIS, 2 UTF-8)

    // Writes one of the messages of VariableMessages.h with the file and line.
    void Log(int level, const char* utf8Format) const;
  };

  // A system function: `name` is the value of the "name" attribute.
  using Function = std::function<void(const Attributes& attributes, const std::string& name, Context& context)>;

  // With every function that needs no subsystem beyond the store and the file layer.
  CVarTag();
  CVarTag(const CVarTag&) = delete;
  CVarTag& operator=(const CVarTag&) = delete;

  // The file objects "file_exist" opens game files with (the archive-aware factory
  // once archives are mounted; loose files by default).
  void SetFileFactory(std::shared_ptr<CFileFactory> factory) { fileFactory_ = std::move(factory); }

  // Adds a function under `system`, or replaces the one of that name.
  void Register(std::string system, Function function);
  bool IsRegistered(std::string_view system) const { return functions_.find(system) != functions_.end(); }

  // Runs one var tag: "data" assigns its text to "name"; otherwise the function named
  // by "system" runs; unknown or missing "system" does nothing.
  void Run(const Attributes& attributes, Context& context) const;

  // Reading attributes the way the functions do.
  static std::string_view Text(const Attributes& attributes, std::string_view key, std::string_view fallback = {});
  static int Number(const Attributes& attributes, std::string_view key, int fallback = 0);
  // Present and not "0".
  static bool Flag(const Attributes& attributes, std::string_view key);

  // The interpreter's random number from 0 to 65535.
  static int NextRandom(std::mt19937& generator) { return static_cast<int>(generator() >> 16); }

 private:
  void RegisterFileFunctions();

  std::unordered_map<std::string, Function, VariableNameHash, std::equal_to<>> functions_;
  std::shared_ptr<CFileFactory> fileFactory_ = std::make_shared<CFileFactory>();
};

// "yyyy", "yy", "MM", "M", "dd", "d", "hh", "h", "mm", "m", "ss", "s" of a date format
// replaced by the fields of `time` (a one-letter form only when its two-letter form is
// absent); an empty format is "yyyy/MM/dd hh:mm:ss".
std::string FormatDate(std::string_view format, int year, int month, int day, int hour, int minute, int second);

}  // namespace virelle
