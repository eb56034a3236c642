#pragma once
// The process-wide registry of named values: the parsed command line, the folders,
// and the "ini." configuration values read from system.ini.
#include <any>
#include <map>
#include <memory>
#include <string>

namespace virelle {

using ArgumentMap = std::map<std::string, std::string>;

class CDynamicVariables {
 public:
  static CDynamicVariables& GetInstance();
  static void DeleteInstance();

  void SetString(const std::string& name, std::string value) { values_[name] = std::move(value); }
  void SetInt(const std::string& name, int value) { values_[name] = value; }
  void SetBool(const std::string& name, bool value) { values_[name] = value; }
  void SetArguments(const std::string& name, ArgumentMap value) { values_[name] = std::move(value); }

  // Absent names, and names stored under another type, read as 0, false, "" or an empty map.
  int GetInt(const std::string& name) const;
  bool GetBool(const std::string& name) const;
  std::string GetString(const std::string& name) const;
  ArgumentMap GetArguments(const std::string& name) const;
  bool Has(const std::string& name) const { return values_.count(name) != 0; }

 private:
  template <typename T>
  const T* Find(const std::string& name) const {
    auto it = values_.find(name);
    return it == values_.end() ? nullptr : std::any_cast<T>(&it->second);
  }

  std::map<std::string, std::any> values_;
  static std::unique_ptr<CDynamicVariables> instance_;
};

}  // namespace virelle
