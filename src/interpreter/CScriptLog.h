#pragma once
// The script log: levels 1 error, 2 warning, 3 trace of every executed block;
// modes 0 off, 1 console, 2 buffered for the debugger, 3 network (no output).
#include <cstdarg>
#include <functional>
#include <string>
#include <string_view>

namespace virelle {

class CScriptBlock;

class CScriptLog {
 public:
  // Written in place of a secret attribute's value.
  static constexpr const char* kMasked = "****";
  // Passwords never reach the log or the debugger: a "pass" attribute, and a
  // form field valueN of "httppost" whose keyN is "pass" or "password".
  static bool IsSecret(const CScriptBlock& block, std::string_view attribute);

  static constexpr std::size_t kLineLimit = 10240;

  enum Mode { kOff = 0, kConsole = 1, kBuffered = 2, kNetwork = 3 };

  // Console lines go to `console` (default: standard output), converted from
  // the game's character set to UTF-8.
  using ConsoleSink = std::function<void(std::string_view utf8Line)>;

  int Mode() const { return m_mode; }
  int Level() const { return m_level; }
  void SetMode(int mode) { m_mode = mode; }
  void SetLevel(int level) { m_level = level; }
  void SetCharset(int charset) { m_charset = charset; }
  void SetConsole(ConsoleSink sink) { m_console = std::move(sink); }

  // True when a line of `level` would be written.
  bool Accepts(int level) const { return m_mode != kOff && level <= m_level; }

  // Writes one line: two spaces per `depth`, the text cut to the line limit, a line feed.
  void Write(int level, int depth, std::string_view text);
  // printf-style; the formatted text is cut at kLineLimit - 1 bytes.
  void Format(int level, int depth, const char* format, ...) __attribute__((format(printf, 4, 5)));

  // The text gathered in mode 2 since it was last taken.
  std::string TakeBuffer();
  const std::string& Buffer() const { return m_buffer; }

 private:
  int m_mode = kOff;
  int m_level = 3;
  int m_charset = 0;
  std::string m_buffer;
  ConsoleSink m_console;
};

}  // namespace virelle
