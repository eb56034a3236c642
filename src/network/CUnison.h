#pragma once
// The "unison" transfer: keeps one file of the save folder in step with a file
// server (info, then down or up), running to its end before it returns.
#include <chrono>
#include <string>

namespace virelle {

class CUnison {
 public:
  // A server that lets this long pass without a byte moving is given up.
  static constexpr std::chrono::milliseconds kStallLimit{30000};

  struct Request {
    std::string file;  // relative to the save data folder, "\\" separators
    std::string server;
    std::string appname;
    std::string id;
    std::string pass;
  };

  explicit CUnison(int charset, std::chrono::milliseconds stallLimit = kStallLimit)
      : m_charset(charset), m_stallLimit(stallLimit) {}

  // The result in the game's character set; empty on success and when both
  // sides hold the same time.
  std::string Run(const Request& request);

 private:
  std::string Synchronise(const Request& request);
  std::string Local(std::string_view utf8) const;

  int m_charset;
  std::chrono::milliseconds m_stallLimit;
};

}  // namespace virelle
