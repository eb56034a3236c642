/*
 * Parses an input script into per-frame action lists and hands them out frame by frame. Parse
 * checks each line's frame number, verb and arguments and stores the resulting actions in frames_
 * under that frame; click and key also add a release on the next frame. Any error empties frames_.
 * TakeFrame removes each list as it is delivered, so Empty reports when everything has been taken.
 * Answer actions reach answers_ only when the caller pushes them back for PopAnswer.
 */
#include "app/CScriptedInput.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace virelle {
namespace {

// Accepts an optional leading minus followed only by decimal digits, with no plus sign or spaces.
// The limit of 18 characters keeps every accepted value within long long, so stoll cannot throw.
bool ParseNumber(const std::string& s, long long& out) {
  if (s.empty() || s.size() > 18) return false;
  std::size_t i = s[0] == '-' ? 1 : 0;
  if (i == s.size()) return false;
  for (std::size_t j = i; j < s.size(); ++j)
    if (s[j] < '0' || s[j] > '9') return false;
  out = std::stoll(s);
  return true;
}

// Button codes as SPlatformEvent uses them; -1 marks an unknown name.
int ButtonCode(const std::string& name) {
  if (name == "left") return 0;
  if (name == "right") return 1;
  if (name == "middle") return 2;
  return -1;
}

}  // namespace

int CScriptedInput::KeyCode(const std::string& name) {
  // A single digit names the digit key; longer numbers are virtual-key codes.
  if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') return name[0];
  long long n = 0;
  // Checked after the single-digit case, so "5" is the digit key and not code 5. A number outside
  // 1 to 255, such as 0 or -3, is rejected rather than looked up as a name.
  if (ParseNumber(name, n)) return n >= 1 && n <= 255 ? int(n) : -1;
  static const std::map<std::string, int> names = {
      {"enter", 0x0D}, {"esc", 0x1B},   {"space", 0x20}, {"backspace", 0x08}, {"up", 0x26},
      {"down", 0x28},  {"left", 0x25},  {"right", 0x27}, {"shift", 0x10},     {"ctrl", 0x11},
      {"alt", 0x12},   {"tab", 0x09},
  };
  auto it = names.find(name);
  if (it != names.end()) return it->second;
  // Letters are accepted only in lower case and give the upper-case character code.
  if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') return 'A' + (name[0] - 'a');
  // f1 to f12 are consecutive from 0x70, so "f5" gives 0x74, while "f0" and "f13" fall through to
  // -1.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f') {
    long long f = 0;
    if (ParseNumber(name.substr(1), f) && f >= 1 && f <= 12) return 0x70 + int(f) - 1;
  }
  return -1;
}

bool CScriptedInput::LoadFile(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ":0: cannot open the input file";
    return true;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return Parse(text, path, error);
}

bool CScriptedInput::Parse(const std::string& text, const std::string& name, std::string& error) {
  frames_.clear();
  std::istringstream lines(text);
  std::string line;
  int lineNo = 0;
  std::uint64_t lastFrame = 0;
  // Every error goes through here, so the message carries the current line number and no partly
  // parsed script is left in frames_.
  auto fail = [&](const std::string& message) {
    error = name + ":" + std::to_string(lineNo) + ": " + message;
    frames_.clear();
    return true;
  };
  while (std::getline(lines, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Everything from the first '#' on is dropped, even inside text and compose lines.
    std::size_t hash = line.find('#');
    std::string body = hash == std::string::npos ? line : line.substr(0, hash);
    std::istringstream words(body);
    std::string frameText, verb;
    if (!(words >> frameText)) continue;
    long long frameNumber = 0;
    if (!ParseNumber(frameText, frameNumber) || frameNumber < 0) return fail("expected a frame number, got \"" + frameText + "\"");
    const std::uint64_t frame = std::uint64_t(frameNumber);
    // Frames must not decrease, but several lines may share a frame; their actions are then
    // appended in file order.
    if (frame < lastFrame) return fail("frame " + frameText + " comes before an earlier line's frame");
    lastFrame = frame;
    if (!(words >> verb)) return fail("missing event after the frame number");
    std::vector<std::string> args;
    for (std::string w; words >> w;) args.push_back(w);

    // frames_[f] creates the list on first use; f is frame + 1 for the releases of click and key.
    auto add = [&](std::uint64_t f, SAction a) { frames_[f].push_back(std::move(a)); };
    auto event = [&](SPlatformEvent::EType type, int code = 0, int x = 0, int y = 0) {
      SAction a;
      a.event.type = type;
      a.event.code = code;
      a.event.x = x;
      a.event.y = y;
      return a;
    };
    auto wantArgs = [&](std::size_t lo, std::size_t hi) { return args.size() >= lo && args.size() <= hi; };

    if (verb == "move") {
      long long x = 0, y = 0;
      if (!wantArgs(2, 2) || !ParseNumber(args[0], x) || !ParseNumber(args[1], y)) return fail("usage: FRAME move X Y");
      add(frame, event(SPlatformEvent::MouseMove, 0, int(x), int(y)));
    } else if (verb == "down" || verb == "up" || verb == "click") {
      // down and up take only the button, while click may add a point. "5 click left 10 20" moves
      // to 10,20 and presses at frame 5, then releases at frame 6.
      int button = args.empty() ? -1 : ButtonCode(args[0]);
      long long x = 0, y = 0;
      bool withPoint = args.size() == 3;
      if (button < 0 || !(args.size() == 1 || (verb == "click" && withPoint)) ||
          (withPoint && (!ParseNumber(args[1], x) || !ParseNumber(args[2], y))))
        return fail("usage: FRAME " + verb + (verb == "click" ? " left|right|middle [X Y]" : " left|right|middle"));
      if (withPoint) add(frame, event(SPlatformEvent::MouseMove, 0, int(x), int(y)));
      if (verb != "up") add(frame, event(SPlatformEvent::ButtonDown, button));
      if (verb == "up") add(frame, event(SPlatformEvent::ButtonUp, button));
      if (verb == "click") add(frame + 1, event(SPlatformEvent::ButtonUp, button));
    } else if (verb == "keydown" || verb == "keyup" || verb == "key") {
      int code = args.size() == 1 ? KeyCode(args[0]) : -1;
      if (code < 0) return fail("usage: FRAME " + verb + " KEY (a key name or a code from 1 to 255)");
      if (verb != "keyup") add(frame, event(SPlatformEvent::KeyDown, code));
      if (verb == "keyup") add(frame, event(SPlatformEvent::KeyUp, code));
      if (verb == "key") add(frame + 1, event(SPlatformEvent::KeyUp, code));
    } else if (verb == "wheel") {
      if (!wantArgs(1, 1) || (args[0] != "up" && args[0] != "down")) return fail("usage: FRAME wheel up|down");
      add(frame, event(SPlatformEvent::Wheel, args[0] == "up" ? 1 : -1));
    } else if (verb == "text") {
      // The text comes from the raw body, so inner spaces survive. The frame token holds only
      // digits and a minus, so the first "text" found is the verb. Only one separating space is
      // dropped: "3 text  a b " gives " a b".
      std::size_t at = body.find("text");
      std::string typed = body.substr(at + 4);
      if (!typed.empty() && typed[0] == ' ') typed.erase(0, 1);
      while (!typed.empty() && (typed.back() == ' ' || typed.back() == '\t')) typed.pop_back();
      if (typed.empty()) return fail("usage: FRAME text UTF-8-TEXT");
      SAction a = event(SPlatformEvent::Text);
      a.event.text = typed;
      add(frame, std::move(a));
    } else if (verb == "compose") {
      // The composition string; nothing after the verb ends composing.
      std::string composing = body.substr(body.find("compose") + 7);
      if (!composing.empty() && composing[0] == ' ') composing.erase(0, 1);
      while (!composing.empty() && (composing.back() == ' ' || composing.back() == '\t')) composing.pop_back();
      SAction a = event(SPlatformEvent::Compose);
      a.event.text = composing;
      add(frame, std::move(a));
    } else if (verb == "answer") {
      if (!wantArgs(1, 1) || (args[0] != "yes" && args[0] != "no" && args[0] != "ok")) return fail("usage: FRAME answer yes|no|ok");
      SAction a;
      a.kind = SAction::Answer;
      // "ok" counts as yes.
      a.answerYes = args[0] != "no";
      add(frame, std::move(a));
    } else if (verb == "shot") {
      if (!wantArgs(1, 1)) return fail("usage: FRAME shot FILE.png");
      SAction a;
      a.kind = SAction::Shot;
      a.file = args[0];
      add(frame, std::move(a));
    } else if (verb == "close") {
      if (!args.empty()) return fail("usage: FRAME close");
      add(frame, event(SPlatformEvent::Close));
    } else {
      return fail("unknown event \"" + verb + "\"");
    }
  }
  return false;
}

// Moving the list out and erasing its entry delivers each frame's actions once; a frame without
// actions gives an empty list.
std::vector<CScriptedInput::SAction> CScriptedInput::TakeFrame(std::uint64_t frame) {
  auto it = frames_.find(frame);
  if (it == frames_.end()) return {};
  std::vector<SAction> out = std::move(it->second);
  frames_.erase(it);
  return out;
}

// Answers come out in the order they were pushed; when none is queued, `yes` is left unchanged.
bool CScriptedInput::PopAnswer(bool& yes) {
  if (answers_.empty()) return false;
  yes = answers_.front();
  answers_.pop_front();
  return true;
}

}  // namespace virelle
