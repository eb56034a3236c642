#pragma once
// What the engine object needs from the interpreter: every operation behind the
// methods Lua can call, plus the handler names and the log. The interpreter
// implements it; tests use a fake.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace virelle {

// A tag's attributes, name to value.
using LuaAttributes = std::map<std::string, std::string>;

// The three Lua functions the interpreter calls on its own.
enum class ELuaHandler { EnterFrame, ClickWaitIn, ClickWaitOut };

// The input queries behind isPush, isDown, isDownEdge/isDecide and isUpEdge.
enum class ELuaKeyQuery { Repeat, Down, Pushed, Released };

struct CLuaScriptPosition {
  std::string file;
  std::int32_t index = 0;
};

struct CLuaBlockInfo {
  std::int32_t type = 0;  // 0 text, 1 label, 2 tag, 3 error
  std::int32_t line = 0;
  std::string command;    // the tag name, the text or the label
  LuaAttributes parameters;
};

class IKelLuaHost {
 public:
  virtual ~IKelLuaHost() = default;

  // The game's character-set kind, for the engine's own texts.
  virtual int Charset() const = 0;
  // Writes one already formatted line to the script log at `level`.
  virtual void Log(int level, const std::string& text) = 0;

  // The engine clock in milliseconds.
  virtual std::uint32_t Now() = 0;
  // The interpreter's random number, 0 to 65535.
  virtual std::int32_t Random() = 0;

  // Executes a tag at once at the current position, as if it stood in the script.
  virtual void ExecuteTag(const std::string& name, const LuaAttributes& attributes) = 0;
  // The text of the expression's result; empty when it has none.
  virtual std::string Compute(const std::string& expression) = 0;

  virtual std::int32_t GetScriptStatus() = 0;
  virtual void SetScriptStatus(std::int32_t status) = 0;
  // The call stack from the outermost call inward, then the current position.
  virtual std::vector<CLuaScriptPosition> GetScriptStack() = 0;
  virtual void SetScriptFile(const std::string& file) = 0;
  virtual void SetScriptIndex(std::int32_t index) = 0;
  // Fills `info` from the cached script `file`. True when the file is not cached or
  // `index` is not one of its blocks.
  virtual bool GetScriptBlock(const std::string& file, std::int32_t index, CLuaBlockInfo& info) = 0;

  // The handler names; empty means none.
  virtual std::string GetLuaHandler(ELuaHandler handler) = 0;
  virtual void SetLuaHandler(ELuaHandler handler, const std::string& function) = 0;

  // `code` is a virtual-key code from 0 to 255.
  virtual bool KeyQuery(ELuaKeyQuery query, std::int32_t code) = 0;
  // The cursor in logical game coordinates.
  virtual void GetMousePoint(std::int32_t& x, std::int32_t& y) = 0;
};

}  // namespace virelle
