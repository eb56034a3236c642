#include "variable/CKelVariables.h"

namespace virelle {
namespace {

bool HasPrefix(std::string_view name, std::string_view prefix) { return name.substr(0, prefix.size()) == prefix; }

}  // namespace

CVariant* CKelVariables::Find(std::string_view name) {
  if (!scopes_.empty()) {
    if (CVariant* local = scopes_.back()->CVariables::Find(name)) return local;
  }
  return CVariables::Find(name);
}

bool CKelVariables::SetInt(std::string_view name, int value) {
  CVariant* existing = CVariables::Find(name);
  if (existing && existing->GetInt() == value) return false;
  if (HasPrefix(name, "g.")) globalChanged_ = true;
  else if (HasPrefix(name, "s.")) systemChanged_ = true;
  if (existing) existing->SetInt(value);
  else Create(name).SetInt(value);
  return false;
}

bool CKelVariables::SetString(std::string_view name, std::string_view text) {
  CVariant* existing = CVariables::Find(name);
  if (existing && existing->GetString() == text) return false;
  if (HasPrefix(name, "g.")) globalChanged_ = true;
  else if (HasPrefix(name, "s.")) systemChanged_ = true;
  if (existing) existing->SetString(text);
  else Create(name).SetString(text);
  return false;
}

bool CKelVariables::TakeGlobalChanged() {
  const bool changed = globalChanged_;
  globalChanged_ = false;
  return changed;
}

bool CKelVariables::TakeSystemChanged() {
  const bool changed = systemChanged_;
  systemChanged_ = false;
  return changed;
}

CKelVariables* CKelVariables::PushScope() {
  auto scope = std::make_unique<CKelVariables>();
  scope->SetCharset(GetCharset());
  scopes_.push_back(std::move(scope));
  return scopes_.back().get();
}

void CKelVariables::PopScope() {
  if (!scopes_.empty()) scopes_.pop_back();
}

std::map<std::string, std::string> CKelVariables::ExportPrefix(std::string_view prefix) {
  std::map<std::string, std::string> values;
  for (auto& [name, value] : map_)
    if (HasPrefix(name, prefix)) values.emplace(name, value.GetString());
  return values;
}

void CKelVariables::ImportValues(const std::map<std::string, std::string>& values) {
  for (const auto& [name, text] : values) Create(name).SetString(text);
}

CKelVariables::Snapshot CKelVariables::TakeSnapshot() {
  Snapshot snapshot;
  for (std::uint8_t quote : Quotes()) snapshot.quotes.push_back(static_cast<char>(quote));
  for (auto& [name, value] : map_)
    if (!HasPrefix(name, "g.") && !HasPrefix(name, "s.") && !HasPrefix(name, "t."))
      snapshot.values.emplace(name, value.GetString());
  for (const auto& scope : scopes_) snapshot.scopes.push_back(scope->TakeSnapshot());
  return snapshot;
}

void CKelVariables::RestoreSnapshot(const Snapshot& snapshot) {
  ClearQuotes();
  for (char quote : snapshot.quotes) AddQuote(static_cast<std::uint8_t>(quote));
  map_.clear();
  ImportValues(snapshot.values);
  scopes_.clear();
  for (const Snapshot& saved : snapshot.scopes) PushScope()->RestoreSnapshot(saved);
}

}  // namespace virelle
