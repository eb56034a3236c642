#pragma once
// The engine's variable store: expression evaluation, local scopes for calls and
// macros, and change tracking for the "g." (global data) and "s." (system data)
// name spaces.
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "save/ISerializable.h"
#include "variable/CCompute.h"

namespace virelle {

class CKelVariables : public CCompute, public ISerializable {
 public:
  CKelVariables() = default;
  ~CKelVariables() override = default;

  // Lookups ask the current (innermost) scope first, then the main map.
  CVariant* Find(std::string_view name) override;
  // Setters always write the main map. Setting a variable to the value it already
  // holds changes nothing; otherwise a "g." name sets the global flag, an "s." name
  // the system flag.
  bool SetInt(std::string_view name, int value) override;
  bool SetString(std::string_view name, std::string_view text) override;

  // Each returns its flag and clears it.
  virtual bool TakeGlobalChanged();
  virtual bool TakeSystemChanged();

  // A new empty scope with this store's character set becomes the current one.
  CKelVariables* PushScope();
  // Removes the current scope; nothing happens without scopes.
  void PopScope();
  // The current scope, or nullptr.
  CKelVariables* GetScope() { return scopes_.empty() ? nullptr : scopes_.back().get(); }
  const std::deque<std::unique_ptr<CKelVariables>>& Scopes() const { return scopes_; }

  // Every variable of the main map whose name begins with `prefix`, as texts.
  std::map<std::string, std::string> ExportPrefix(std::string_view prefix) const;
  // Stores each name with its text; other variables stay, change flags are not touched.
  void ImportValues(const std::map<std::string, std::string>& values);

  // The save-slot record: field 1 the quote characters, field 2 every variable without
  // a "g.", "s." or "t." prefix as texts, field 3 the scopes as nested records. Loading
  // field 2 empties the whole main map first; change flags are not touched.
  static constexpr int kMaxScopeRecordDepth = 8;
  void Save(CSerializer& serializer) const override;
  void Load(CSerializer& serializer) override;

  // Prefix export and import as one field of a record (the "g." and "s." data files).
  void SavePrefix(CSerializer& serializer, std::string_view prefix, std::uint32_t field) const;
  void LoadValues(CSerializer& serializer, std::uint32_t field);

 private:
  std::deque<std::unique_ptr<CKelVariables>> scopes_;
  bool globalChanged_ = false;
  bool systemChanged_ = false;
};

}  // namespace virelle
