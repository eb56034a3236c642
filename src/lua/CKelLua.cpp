/*
 * Exposes the engine to Lua as the class "CKelLua". The constructor registers the method names in
 * EMethod order, and InvokeMethod switches on that same index to forward each call to the host
 * interface. Along the way it converts Lua values into host types, and host results back into
 * CLuaValue numbers, strings and tables. A wrong argument type raises nothing: ArgumentError
 * stores a message in the host's charset as the error text and returns a default value or an empty
 * table. Call and CallTag go the other way and call global Lua functions, passing the engine
 * object first.
 */
#include "lua/CKelLua.h"

#include <string>

#include <lua.hpp>

#include "encoding/LocalText.h"
#include "lua/LuaMessages.h"

namespace virelle {
namespace {

namespace msg = lua_messages;

// Registry key of the engine object.
const char kEngineObjectKey = 0;

// The methods, in registration order.
enum EMethod {
  // Each value must sit at the same position as its name in kMethodNames, and kMethodCount stays
  // last so that it sizes the array.
  kDebug,
  kNow,
  kRandom,
  kTag,
  kVar,
  kGetScriptStatus,
  kSetScriptStatus,
  kGetScriptStack,
  kSetScriptStack,
  kGetScriptBlock,
  kSetEventHandler,
  kIsPush,
  kIsDown,
  kIsDownEdge,
  kIsUpEdge,
  kIsDecide,
  kGetMousePoint,
  kMethodCount
};

constexpr const char* kMethodNames[kMethodCount] = {
    "debug",          "now",           "random",          "tag",    "var",    "getScriptStatus",
    "setScriptStatus", "getScriptStack", "setScriptStack", "getScriptBlock", "setEventHandler", "isPush",
    "isDown",         "isDownEdge",    "isUpEdge",        "isDecide", "getMousePoint"};

// Fills the "%s" and "%d" of a log format in order with `values`.
std::string FormatLine(std::string_view format, std::initializer_list<std::string_view> values) {
  std::string line;
  auto next = values.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    // Only %s and %d are replaced, and both are replaced by text. A placeholder with no value left
    // is copied as it stands, and extra values are dropped. For example, "%s(%d): x" with {"a.ks",
    // "3"} gives "a.ks(3): x".
    if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == 's' || format[i + 1] == 'd') &&
        next != values.end()) {
      line += *next++;
      ++i;
    } else {
      line += format[i];
    }
  }
  return line;
}

// Carries the object through lua_cpcall's single light userdata argument.
struct CRegistration {
  ILuaMethods* object;
};

// Runs under RunProtected, so a Lua error during registration becomes the error text instead of
// escaping into C++.
int RegisterBody(lua_State* L) {
  auto* registration = static_cast<CRegistration*>(lua_touserdata(L, 1));
  lua_binding::RegisterClass(L, "CKelLua", kMethodNames, kMethodCount, &kEngineObjectKey, registration->object);
  return 0;
}

CLuaValue PositionTable(const CLuaScriptPosition& position) {
  CLuaValue entry = CLuaValue::Table();
  entry.Add(CLuaValue::String("file"), CLuaValue::String(position.file));
  entry.Add(CLuaValue::String("index"), CLuaValue::Number(position.index));
  return entry;
}

}  // namespace

CKelLua::CKelLua(IKelLuaHost& host) : CKelLua(host, CLimits{}) {}

CKelLua::CKelLua(IKelLuaHost& host, CLimits limits) : CLua(limits), m_host(host) {
  CRegistration registration{this};
  // A failed registration closes the state, so every later Call fails with the no-state error text
  // instead of running without the class.
  if (RunProtected(RegisterBody, &registration)) Close();
}

CKelLua::~CKelLua() {
  // Lua code that still runs while the state closes (finalizers) must not reach
  // this object any more.
  if (State()) lua_binding::DetachObject(State(), &kEngineObjectKey);
  Close();
}

bool CKelLua::Call(std::string_view functionName, const LuaAttributes& arguments) {
  std::vector<CLuaValue> values;
  // With no arguments no table is built, and the function receives only the engine object.
  if (!arguments.empty()) {
    CLuaValue table = CLuaValue::Table();
    for (const auto& [name, value] : arguments) table.Add(CLuaValue::String(name), CLuaValue::String(value));
    values.push_back(std::move(table));
  }
  // The address of kEngineObjectKey, not its value, names the object that the constructor
  // registered.
  return CallGlobal(functionName, &kEngineObjectKey, values);
}

bool CKelLua::CallTag(const std::string& file, int line, const LuaAttributes& attributes) {
  auto function = attributes.find("function");
  // A missing "function" attribute means a call to the global with an empty name. The "function"
  // attribute itself is also passed in the table with all the others.
  if (!Call(function == attributes.end() ? std::string_view() : std::string_view(function->second), attributes))
    return false;
  // The error text of the failed call fills kBlockError after the file and line.
  m_host.Log(1, FormatLine(msg::kBlockError, {file, std::to_string(line), GetErrorText()}));
  return true;
}

CLuaValue CKelLua::ArgumentError(std::string_view message, CLuaValue result) {
  // The message is converted to the host's charset and kept as the error text. The method then
  // hands `result` back to its caller like any other result.
  SetErrorText(LocalText(message, m_host.Charset()));
  return result;
}

CLuaValue CKelLua::InvokeMethod(int index, const std::vector<CLuaValue>& arguments) {
  static const CLuaValue kNone;
  // Every method reads at most its first argument; a call with no arguments gets a
  // default-constructed value.
  const CLuaValue& first = arguments.empty() ? kNone : arguments.front();
  switch (index) {
    case kDebug:
      if (!first.IsString()) return ArgumentError(msg::kDebugArgument);
      m_host.Log(0, std::string(msg::kDebugPrefix) + first.AsString());
      return {};
    case kNow:
      return CLuaValue::Number(m_host.Now());
    case kRandom:
      return CLuaValue::Number(m_host.Random());
    case kTag:
      return Tag(first);
    case kVar:
      if (!first.IsString()) return ArgumentError(msg::kVarArgument);
      return CLuaValue::String(m_host.Compute(first.AsString()));
    case kGetScriptStatus:
      return CLuaValue::Number(m_host.GetScriptStatus());
    case kSetScriptStatus:
      if (!first.IsNumber()) return ArgumentError(msg::kSetScriptStatusArgument);
      // LuaNumberToInt truncates and saturates, so 2.9 sets status 2 and 1e12 sets the largest
      // int32.
      m_host.SetScriptStatus(LuaNumberToInt(first.AsNumber()));
      return {};
    case kGetScriptStack:
      return GetScriptStack();
    case kSetScriptStack:
      return SetScriptStack(first);
    case kGetScriptBlock:
      return GetScriptBlock(first);
    case kSetEventHandler:
      return SetEventHandler(first);
    case kIsPush:
      return KeyQuery(ELuaKeyQuery::Repeat, msg::kIsPushArgument, first);
    case kIsDown:
      return KeyQuery(ELuaKeyQuery::Down, msg::kIsDownArgument, first);
    case kIsDownEdge:
      return KeyQuery(ELuaKeyQuery::Pushed, msg::kIsDownEdgeArgument, first);
    case kIsUpEdge:
      return KeyQuery(ELuaKeyQuery::Released, msg::kIsUpEdgeArgument, first);
    case kIsDecide:
      // isDecide asks for the same Pushed state as isDownEdge; the two differ only in their error
      // message.
      return KeyQuery(ELuaKeyQuery::Pushed, msg::kIsDecideArgument, first);
    case kGetMousePoint: {
      // Both stay 0 unless the host writes them.
      std::int32_t x = 0;
      std::int32_t y = 0;
      m_host.GetMousePoint(x, y);
      CLuaValue point = CLuaValue::Table();
      point.Add(CLuaValue::String("x"), CLuaValue::Number(x));
      point.Add(CLuaValue::String("y"), CLuaValue::Number(y));
      return point;
    }
    default:
      return {};
  }
}

CLuaValue CKelLua::Tag(const CLuaValue& argument) {
  std::string name;
  LuaAttributes attributes;
  if (argument.IsString()) {
    name = argument.AsString();
  } else if (argument.IsTable()) {
    // A string at numeric key 1 names the tag: {"wait", time=100} gives the name "wait" and the
    // attribute time="100".
    if (const CLuaValue* first = argument.Find(1.0); first && first->IsString()) name = first->AsString();
    for (const CLuaEntry& entry : argument.Entries()) {
      // Non-string keys, the positional name among them, never become attributes. Number values
      // pass through LuaNumberToInt, so 1.5 becomes "1"; values of other types are dropped.
      if (!entry.key.IsString()) continue;
      if (entry.value.IsString())
        attributes[entry.key.AsString()] = entry.value.AsString();
      else if (entry.value.IsNumber())
        attributes[entry.key.AsString()] = std::to_string(LuaNumberToInt(entry.value.AsNumber()));
    }
  } else {
    return ArgumentError(msg::kTagArgument);
  }
  // A table with no string at key 1 still reaches the host, with an empty name.
  m_host.ExecuteTag(name, attributes);
  return {};
}

CLuaValue CKelLua::GetScriptStack() {
  CLuaValue stack = CLuaValue::Table();
  // Keys start at 0, so the innermost-first or outermost-first first entry sits at index 0, and
  // Lua's ipairs, which starts at 1, skips it.
  double key = 0;
  for (const CLuaScriptPosition& position : m_host.GetScriptStack())
    stack.Add(CLuaValue::Number(key++), PositionTable(position));
  return stack;
}

CLuaValue CKelLua::SetScriptStack(const CLuaValue& argument) {
  if (!argument.IsTable()) return ArgumentError(msg::kSetScriptStackArgument);
  // The file and the index are applied separately, and each is skipped when it is missing or has
  // the wrong type.
  if (const CLuaValue* file = argument.Find("file"); file && file->IsString()) m_host.SetScriptFile(file->AsString());
  if (const CLuaValue* index = argument.Find("index"); index && index->IsNumber()) {
    // Stored as given: an index outside the block list (negative included) is
    // a return when the caret reaches it.
    m_host.SetScriptIndex(LuaNumberToInt(index->AsNumber()));
  }
  return {};
}

CLuaValue CKelLua::GetScriptBlock(const CLuaValue& argument) {
  if (!argument.IsTable()) return ArgumentError(msg::kGetScriptBlockArgument, CLuaValue::Table());
  const CLuaValue* file = argument.Find("file");
  const CLuaValue* index = argument.Find("index");
  CLuaBlockInfo info;
  // A true result from the host means no such block, and it is handled like a negative index: both
  // give the missing message with an empty table.
  if (!file || !file->IsString() || !index || !index->IsNumber() || index->AsNumber() < 0 ||
      m_host.GetScriptBlock(file->AsString(), LuaNumberToInt(index->AsNumber()), info))
    return ArgumentError(msg::kGetScriptBlockMissing, CLuaValue::Table());
  CLuaValue parameters = CLuaValue::Table();
  for (const auto& [name, value] : info.parameters)
    parameters.Add(CLuaValue::String(name), CLuaValue::String(value));
  CLuaValue block = CLuaValue::Table();
  block.Add(CLuaValue::String("type"), CLuaValue::Number(info.type));
  block.Add(CLuaValue::String("line"), CLuaValue::Number(info.line));
  block.Add(CLuaValue::String("command"), CLuaValue::String(info.command));
  // The host's parameters go under the singular key "parameter", as text keys with text values.
  block.Add(CLuaValue::String("parameter"), std::move(parameters));
  return block;
}

CLuaValue CKelLua::SetEventHandler(const CLuaValue& argument) {
  if (!argument.IsTable()) return ArgumentError(msg::kSetEventHandlerArgument);
  // A fixed order, so that "onClickWaitIn" wins over "onClickWait" when both are given.
  static constexpr struct {
    std::string_view key;
    ELuaHandler handler;
  } kKeys[] = {{"onEnterFrame", ELuaHandler::EnterFrame},
               {"onClickWait", ELuaHandler::ClickWaitIn},
               {"onClickWaitIn", ELuaHandler::ClickWaitIn},
               {"onClickWaitOut", ELuaHandler::ClickWaitOut}};
  // Each listed key that holds a string sets its handler; handlers for keys that are not given are
  // left as they were.
  for (const auto& key : kKeys)
    if (const CLuaValue* value = argument.Find(key.key); value && value->IsString())
      m_host.SetLuaHandler(key.handler, value->AsString());
  return {};
}

CLuaValue CKelLua::KeyQuery(ELuaKeyQuery query, std::string_view message, const CLuaValue& argument) {
  if (!argument.IsNumber()) return ArgumentError(message);
  // Key states exist for codes 0 to 255 only.
  const std::int32_t code = LuaNumberToInt(argument.AsNumber());
  return CLuaValue::Boolean(code >= 0 && code <= 255 && m_host.KeyQuery(query, code));
}

}  // namespace virelle
