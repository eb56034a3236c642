#pragma once
// The debugger link's own messages, kept as UTF-8 (converted with LocalText for the script log).

namespace virelle::messages {

// "%u" is the port of "DEBUGPORT" in [SYSTEM]: the echo endpoint of log mode 3 cannot listen there.
inline constexpr const char* kDebugPortUnavailable = "デバッグ用のポート%uで待ち受けできません。";

}  // namespace virelle::messages
