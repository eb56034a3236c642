#pragma once
// Scripted input for reproducible runs: one event per line, "FRAME verb args".
//   move X Y | down B | up B | click B [X Y] | keydown K | keyup K | key K |
//   wheel up|down | text UTF-8 | compose [UTF-8] | answer yes|no|ok | shot FILE.png | close
// B is left, right or middle; K a key name (a single digit is the digit key) or
// a virtual-key code of two or three digits.
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "app/IHostPlatform.h"

namespace virelle {

class CScriptedInput {
 public:
  struct SAction {
    enum EKind { Event, Answer, Shot };
    EKind kind = Event;
    SPlatformEvent event;  // positions in logical pixels
    bool answerYes = false;
    std::string file;      // shot
  };

  // True on failure, with "FILE:LINE: message" in `error`.
  bool LoadFile(const std::string& path, std::string& error);
  bool Parse(const std::string& text, const std::string& name, std::string& error);

  // The actions of frame `frame`, in file order.
  std::vector<SAction> TakeFrame(std::uint64_t frame);
  // The next scripted dialog answer, if any was given up to now.
  bool PopAnswer(bool& yes);
  void PushAnswer(bool yes) { answers_.push_back(yes); }
  bool Empty() const { return frames_.empty(); }

  // Windows virtual-key code of a key name or decimal code; -1 when unknown.
  static int KeyCode(const std::string& name);

 private:
  std::map<std::uint64_t, std::vector<SAction>> frames_;
  std::deque<bool> answers_;
};

}  // namespace virelle
