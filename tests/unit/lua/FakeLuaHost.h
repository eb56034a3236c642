/*
 * Implements IKelLuaHost over public fields, so tests set answers before a call and read back
 * afterwards what was done. Log lines, executed tags and key queries are appended in call order.
 * ExecuteTag also calls onTag, which lets a test re-enter the Lua object from inside a tag. The
 * script-position setters write only the last stack entry, so stack must hold at least one entry
 * before they run.
 */
#pragma once
// An interpreter stand-in for the engine object's tests: records what Lua asked
// for and answers from plain fields.
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "lua/IKelLuaHost.h"

namespace virelle::testing_lua {

struct CExecutedTag {
  std::string name;
  LuaAttributes attributes;
};

class CFakeLuaHost : public IKelLuaHost {
 public:
  int charset = 2;
  std::vector<std::pair<int, std::string>> log;
  std::uint32_t now = 0;
  std::int32_t random = 0;
  std::vector<CExecutedTag> tags;
  std::function<void(const CExecutedTag&)> onTag;
  // Expressions missing from the map compute to an empty string.
  std::map<std::string, std::string> results;  // expression -> result
  std::int32_t status = 0;
  std::vector<CLuaScriptPosition> stack;  // calls, then the current position last
  std::map<std::string, std::vector<CLuaBlockInfo>> scripts;
  std::map<ELuaHandler, std::string> handlers;
  std::map<std::pair<ELuaKeyQuery, int>, bool> keys;
  std::vector<std::pair<ELuaKeyQuery, int>> keyQueries;
  std::int32_t mouseX = 0;
  std::int32_t mouseY = 0;

  int Charset() const override { return charset; }
  void Log(int level, const std::string& text) override { log.emplace_back(level, text); }
  std::uint32_t Now() override { return now; }
  std::int32_t Random() override { return random; }
  void ExecuteTag(const std::string& name, const LuaAttributes& attributes) override {
    tags.push_back({name, attributes});
    // onTag runs after the push, so tags.back() is the tag just executed and a reentrant call
    // already sees it in the log.
    if (onTag) onTag(tags.back());
  }
  std::string Compute(const std::string& expression) override {
    auto found = results.find(expression);
    return found == results.end() ? std::string() : found->second;
  }
  std::int32_t GetScriptStatus() override { return status; }
  void SetScriptStatus(std::int32_t value) override { status = value; }
  std::vector<CLuaScriptPosition> GetScriptStack() override { return stack; }
  void SetScriptFile(const std::string& file) override { stack.back().file = file; }
  void SetScriptIndex(std::int32_t index) override { stack.back().index = index; }
  bool GetScriptBlock(const std::string& file, std::int32_t index, CLuaBlockInfo& info) override {
    auto found = scripts.find(file);
    // Returns true for a missing file or an index outside 0 to size - 1, and false with info
    // filled in when the block exists.
    if (found == scripts.end() || index < 0 || index >= static_cast<std::int32_t>(found->second.size())) return true;
    info = found->second[static_cast<std::size_t>(index)];
    return false;
  }
  // operator[] gives an empty name for a handler that was never set.
  std::string GetLuaHandler(ELuaHandler handler) override { return handlers[handler]; }
  void SetLuaHandler(ELuaHandler handler, const std::string& function) override { handlers[handler] = function; }
  bool KeyQuery(ELuaKeyQuery query, std::int32_t code) override {
    keyQueries.emplace_back(query, code);
    // Every query is recorded before it is answered, and a pair that was never set answers false.
    return keys[{query, code}];
  }
  void GetMousePoint(std::int32_t& x, std::int32_t& y) override {
    x = mouseX;
    y = mouseY;
  }
};

}  // namespace virelle::testing_lua
