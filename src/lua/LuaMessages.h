#pragma once
// The Lua bridge's own texts, kept once in UTF-8; LocalText converts them to the
// game's character set where they reach the log or the error text.
#include <string_view>

namespace virelle::lua_messages {

// Log lines.
inline constexpr std::string_view kDebugPrefix = "Lua: ";
inline constexpr std::string_view kBlockError = "%s(%d): [Lua] %s";

// Argument errors of the engine object's methods; the bytes after each method
// name are part of the text.
inline constexpr std::string_view kDebugArgument = "Lua: debugメソャhの引数が不正です。";
inline constexpr std::string_view kTagArgument = "Lua: tagメソャhの引数が不正です。";
inline constexpr std::string_view kVarArgument = "Lua: varメソャhの引数が不正です。";
inline constexpr std::string_view kSetScriptStatusArgument = "Lua: setScriptStatusメソャhの引数が不正です。";
inline constexpr std::string_view kSetScriptStackArgument = "Lua: setScriptStackメソャhの引数が不正です。";
inline constexpr std::string_view kGetScriptBlockArgument = "Lua: getScriptBlockメソャhの引数が不正です。";
inline constexpr std::string_view kGetScriptBlockMissing =
    "Lua: getScriptBlockメソャhの引数が不正です。指定されたブロックは見つかりません。";
inline constexpr std::string_view kSetEventHandlerArgument = "Lua: setEventHandlerメソャhの引数が不正です。";
inline constexpr std::string_view kIsPushArgument = "Lua: isPushメソャhの引数が不正です。";
inline constexpr std::string_view kIsDownArgument = "Lua: isDownメソャhの引数が不正です。";
inline constexpr std::string_view kIsDownEdgeArgument = "Lua: isDownEdgeメソャhの引数が不正です。";
inline constexpr std::string_view kIsUpEdgeArgument = "Lua: isUpEdgeメソャhの引数が不正です。";
inline constexpr std::string_view kIsDecideArgument = "Lua: isDecideメソャhの引数が不正です。";

// Failures of the state itself (engine texts, not from scripts).
inline constexpr std::string_view kNoState = "cannot create the Lua state";
inline constexpr std::string_view kNotEnoughMemory = "not enough memory";
inline constexpr std::string_view kRunaway = "script ran too long without returning";
inline constexpr std::string_view kNoConstructor = "CKelLua cannot be constructed from Lua";
inline constexpr std::string_view kBadSelf = "CKelLua method called without the engine object";

}  // namespace virelle::lua_messages
