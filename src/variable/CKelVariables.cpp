/*
 * Keeps the engine's variables in a main map plus a stack of scopes, and writes them to save
 * records. Lookups try the innermost scope before the main map, while every setter writes the main
 * map and raises the "g." or "s." change flag only when a value really changes; callers poll and
 * clear those flags through the Take methods. Save and Load carry the quote characters, the
 * unprefixed variables and the scopes, and Load gives each loaded scope this store's character
 * set.
 */
#include "variable/CKelVariables.h"

#include <vector>

#include "save/CSerializer.h"

namespace virelle {
namespace {

// substr clamps to the name's length, so a name shorter than the prefix simply compares unequal.
bool HasPrefix(std::string_view name, std::string_view prefix) { return name.substr(0, prefix.size()) == prefix; }

}  // namespace

// Only the innermost scope's own map is searched, through the base lookup, so outer scopes and
// anything nested in that scope are never consulted.
CVariant* CKelVariables::Find(std::string_view name) {
  if (!scopes_.empty()) {
    if (CVariant* local = scopes_.back()->CVariables::Find(name)) return local;
  }
  return CVariables::Find(name);
}

bool CKelVariables::SetInt(std::string_view name, int value) {
  // Only the main map is checked, so a scope variable of the same name is neither compared nor
  // changed here.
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

std::map<std::string, std::string> CKelVariables::ExportPrefix(std::string_view prefix) const {
  std::map<std::string, std::string> values;
  for (const auto& [name, value] : map_)
    if (HasPrefix(name, prefix)) values.emplace(name, value.GetString());
  return values;
}

void CKelVariables::ImportValues(const std::map<std::string, std::string>& values) {
  // Writes through Create instead of SetString, so no change flag is raised and every value
  // arrives as text.
  for (const auto& [name, text] : values) Create(name).SetString(text);
}

void CKelVariables::Save(CSerializer& serializer) const {
  const std::vector<std::uint8_t> quotes(Quotes().begin(), Quotes().end());
  serializer.Write(quotes, 1);
  std::map<std::string, std::string> values;
  for (const auto& [name, value] : map_)
    if (!HasPrefix(name, "g.") && !HasPrefix(name, "s.") && !HasPrefix(name, "t.")) values.emplace(name, value.GetString());
  serializer.Write(values, 2);
  serializer.Write(scopes_, 3);
}

void CKelVariables::Load(CSerializer& serializer) {
  // A field missing from the record leaves the current quotes or values as they are.
  if (serializer.HasField(1)) {
    std::vector<std::uint8_t> quotes;
    serializer.Read(quotes, 1);
    ClearQuotes();
    for (std::uint8_t quote : quotes) AddQuote(quote);
  }
  if (serializer.HasField(2)) {
    std::map<std::string, std::string> values;
    serializer.Read(values, 2);
    map_.clear();
    ImportValues(values);
  }
  // Scopes hold no scopes of their own; a record nested deeper than any real save is
  // not followed, so hostile data cannot exhaust the stack.
  static int loadDepth = 0;
  // loadDepth is one static counter shared by every store; the guard raises it on entry and lowers
  // it on every exit, so the top-level Load runs at depth 1 and scope records are followed down
  // through depth 8.
  struct DepthGuard {
    DepthGuard() { ++loadDepth; }
    ~DepthGuard() { --loadDepth; }
  } guard;
  if (serializer.HasField(3) && loadDepth <= kMaxScopeRecordDepth) {
    serializer.Read(scopes_, 3);
    // Find and GetScope dereference the last scope, so null entries left by the read must not stay
    // in the deque.
    std::erase(scopes_, nullptr);
    // The character set is not part of the record, so each scope takes it from the store that
    // loaded it.
    for (auto& scope : scopes_) scope->SetCharset(GetCharset());
  }
}

void CKelVariables::SavePrefix(CSerializer& serializer, std::string_view prefix, std::uint32_t field) const {
  serializer.Write(ExportPrefix(prefix), field);
}

void CKelVariables::LoadValues(CSerializer& serializer, std::uint32_t field) {
  std::map<std::string, std::string> values;
  serializer.Read(values, field);
  ImportValues(values);
}

}  // namespace virelle
