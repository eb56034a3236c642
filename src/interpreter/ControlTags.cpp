// Handlers of the tags that steer execution: jumps, calls, conditions, loops,
// waits, stop, exit, reset, run-time tags and the mode switches.
#include "interpreter/CMainScript.h"
#include "interpreter/InterpreterMessages.h"
#include "interpreter/ScriptText.h"
#include "system/Charset.h"
#include "variable/CKelVariables.h"

namespace virelle {

// The handlers reach CMainScript's private state and move execution by setting m_caret.index. They
// assume the caret already points past the tag being run: If starts its scan at the caret with
// depth 0, and EndLoop starts at index - 2.
class CControlTags {
 public:
  static void Register(CTagTable& table);

 private:
  using Script = CMainScript;
  using Block = CScriptBlock;

  // Returns the blocks of the caret's current file. When this is null, the skipping handlers leave
  // the caret where it is.
  static const CScriptBlockArray* Current(Script& s) { return s.Blocks(s.m_caret.file); }
  // The "estimate" attribute is computed by the variable store and read as an integer; any nonzero
  // result counts as true.
  static bool Estimate(Script& s, const Block& tag) {
    return CVariant::TextToInt(s.m_variables->Compute(tag.Get("estimate"))) != 0;
  }
  // Reads the type and name without building the block.
  static bool IsTagAt(const CScriptBlockArray& blocks, int i, std::string_view name) {
    // Comparing TypeAt and NameAt lets the scans avoid building a block at every step.
    return blocks.TypeAt(i) == Block::TYPE_TAG && blocks.NameAt(i) == name;
  }

  // Logged at level 1 at the tag's line, with the tag's file and label quoted.
  static void LogPlace(Script& s, const Block& tag) {
    s.LogAt(1, tag.line,
            "[" + tag.name + " file=\"" + tag.Get("file") + "\" label=\"" + tag.Get("label") + "\"] " +
                s.Local(messages::kPlaceNotFound));
  }

  // Outside skipping, the message layer starts its scene-in. The stopbystop setting of the
  // automode tag makes stop also turn automode off.
  static bool Stop(Script& s, const Block&, bool) {
    if (!s.IsSkipping() && s.m_services.message) s.m_services.message->StartSceneIn();
    s.SetState(Script::kStopped);
    if (s.m_stopByStop) s.SetAutomode(false, false);
    return true;
  }
  // A true result from Jump is logged as a place not found. The handler returns false either way,
  // so the frame continues from wherever the caret now is.
  static bool Jump(Script& s, const Block& tag, bool) {
    if (s.Jump(tag.Get("file"), tag.Get("label"))) LogPlace(s, tag);
    return false;
  }
  static bool Call(Script& s, const Block& tag, bool) {
    if (s.Call(tag.Get("file"), tag.Get("label"))) LogPlace(s, tag);
    return false;
  }
  // A true result from Return ends the script. Otherwise the frame ends only when Return left the
  // caret in a state other than running.
  static bool Return(Script& s, const Block&, bool) {
    if (s.Return()) {
      s.SetState(Script::kEnded);
      return true;
    }
    return s.m_caret.state != Script::kRunning;
  }
  static bool Exit(Script& s, const Block&, bool) {
    s.SetState(Script::kEnded);
    return true;
  }
  // Persistent data is saved before Boot(false). The caret then sits in the cancellable wait until
  // the display's fade or, with no display, the deferred call resumes it.
  static bool Reset(Script& s, const Block&, bool) {
    s.SavePersistent(true);
    s.Boot(false);
    s.SetState(Script::kCancellableWait);
    if (s.m_services.display) {
      // The display host resumes the wait when its fade ends.
      s.m_services.display->StartResetFade(1000);
    } else {
      // The state is checked again when the deferred call runs, so a wait already ended by other
      // means is not resumed twice.
      s.Defer([&s] {
        if (s.m_caret.state == Script::kCancellableWait) s.Resume();
      });
    }
    return true;
  }
  // With input=2 the wait is skipped entirely while skipping. scenario 1 waits for text, scenario
  // 2 waits for effects, and any other value waits for time.
  static bool Wait(Script& s, const Block& tag, bool) {
    int input = ParseDecimal(tag.Get("input"));
    if (input == 2 && s.IsSkipping()) return false;
    int scenario = ParseDecimal(tag.Get("scenario"));
    IMessageOutput* message = s.m_services.message;
    if (scenario == 1) {
      s.m_caret.waitText = true;
      if (message) message->StartSceneIn();
    } else if (scenario == 2) {
      s.m_caret.waitEffect = true;
    } else {
      // Any other scenario waits for the time, so that the wait always ends.
      std::uint32_t deadline = s.Now() + std::uint32_t(ParseDecimal(tag.Get("time")));
      s.m_caret.deadline = deadline ? deadline : 1;
      if (!s.IsSkipping() && message) message->StartSceneIn();
    }
    // Only input=1 makes a click wait. Every other value, including scenarios 1 and 2, gives a
    // timed wait.
    if (input == 1) {
      s.m_caret.clickInput = true;
      s.SetState(Script::kClickWait);
    } else {
      s.SetState(Script::kTimedWait);
    }
    return true;
  }

  // Moves the caret past the `close` tag that ends the current level of `open`
  // tags (nested pairs are skipped whole), or to the end of the file.
  static void SkipPastClose(Script& s, const char* open, const char* close) {
    // For example, with the caret after a "loop" and blocks [loop, x, /loop, /loop] ahead of it,
    // depth rises to 1 and falls to 0, and the second /loop at index 3 puts the caret at 4.
    const CScriptBlockArray* blocks = Current(s);
    if (!blocks) return;
    int depth = 0;
    for (int i = s.m_caret.index; i < int(blocks->size()); ++i) {
      if (IsTagAt(*blocks, i, open)) {
        ++depth;
      } else if (IsTagAt(*blocks, i, close)) {
        if (depth == 0) {
          s.m_caret.index = i + 1;
          return;
        }
        --depth;
      }
    }
    s.m_caret.index = int(blocks->size());
  }
  // Continues after the "/if" that closes the current level.
  static void SkipToEndIf(Script& s) { SkipPastClose(s, "if", "/if"); }
  // On a false estimate the scan visits only tag blocks, skipping nested if-pairs by depth. At
  // depth 0, "else" continues after itself, "elseif" is judged again as an if, and "/if" continues
  // after itself.
  static bool If(Script& s, const Block& tag, bool) {
    if (Estimate(s, tag)) return false;
    const CScriptBlockArray* blocks = Current(s);
    if (!blocks) return false;
    int depth = 0;
    for (int i = s.m_caret.index; i < int(blocks->size()); ++i) {
      if (blocks->TypeAt(i) != Block::TYPE_TAG) continue;
      const std::string_view name = blocks->NameAt(i);
      if (name == "if") {
        ++depth;
      } else if (name == "/if") {
        if (depth == 0) {
          s.m_caret.index = i + 1;
          return false;
        }
        --depth;
      } else if (depth == 0 && name == "else") {
        s.m_caret.index = i + 1;
        return false;
      } else if (depth == 0 && name == "elseif") {
        s.m_caret.index = i + 1;
        // The copy is renamed "if" so that Execute dispatches it back to If, with the caret
        // already past the elseif. A chain of elseifs recurses once per false branch.
        Block copy = *(*blocks)[i];
        copy.name = "if";
        return s.Execute(copy, false);
      }
    }
    s.m_caret.index = int(blocks->size());
    return false;
  }
  // Reaching else or elseif in normal flow means an earlier branch ran, so the rest of the block
  // is skipped to its /if. "elseif" is registered to this handler too.
  static bool Else(Script& s, const Block&, bool) {
    SkipToEndIf(s);
    return false;
  }
  // A true estimate enters the body; a false one moves past the matching /loop.
  static bool Loop(Script& s, const Block& tag, bool) {
    if (Estimate(s, tag)) return false;
    SkipPastClose(s, "loop", "/loop");
    return false;
  }
  // The backward scan starts at index - 2, since index - 1 is this /loop. It skips nested pairs
  // and puts the caret on the opening "loop" so that its estimate is tested again. For example,
  // with blocks [loop, x, /loop] and the caret at 3, the scan starts at 1, finds loop at 0 and
  // sets the caret to 0.
  static bool EndLoop(Script& s, const Block&, bool) {
    const CScriptBlockArray* blocks = Current(s);
    int depth = 0;
    if (blocks) {
      // The min keeps the start inside the array when the caret index runs past its end.
      for (int i = std::min(s.m_caret.index - 2, int(blocks->size()) - 1); i >= 0; --i) {
        if (IsTagAt(*blocks, i, "/loop")) {
          ++depth;
        } else if (IsTagAt(*blocks, i, "loop")) {
          if (depth == 0) {
            s.m_caret.index = i;
            return false;
          }
          --depth;
        }
      }
    }
    s.m_caret.index = -1;  // before the first block: the file ends
    return false;
  }
  // A file already in the list is ignored, so each file appears once, in the order it was first
  // added.
  static bool MacroAdd(Script& s, const Block& tag, bool) {
    const std::string& file = tag.Get("file");
    for (const std::string& f : s.m_macroFiles)
      if (f == file) return false;
    s.m_macroFiles.push_back(file);
    return false;
  }
  // Only the first match is removed; a file not in the list changes nothing.
  static bool MacroDel(Script& s, const Block& tag, bool) {
    const std::string& file = tag.Get("file");
    for (auto it = s.m_macroFiles.begin(); it != s.m_macroFiles.end(); ++it) {
      if (*it == file) {
        s.m_macroFiles.erase(it);
        break;
      }
    }
    return false;
  }
  // data is split at commas, and a backslash makes the next character literal, so "\," keeps a
  // comma inside an item. A lone backslash at the end is dropped. Whole characters are copied
  // using CharLengthAt, so the trailing bytes of a multibyte character are never read as ',' or
  // '\'.
  static bool Tag(Script& s, const Block& tag, bool replay) {
    const std::string& data = tag.Get("data");
    std::vector<std::string> items(1);
    for (std::size_t i = 0; i < data.size();) {
      char c = data[i];
      if (c == ',') {
        items.emplace_back();
        ++i;
        continue;
      }
      if (c == '\\') {
        if (++i >= data.size()) break;
      }
      std::size_t n = CharLengthAt(data, i, s.m_charset);
      items.back().append(data, i, n);
      i += n;
    }
    Block block;
    std::size_t first;
    bool pairsEven;
    const std::string& head = items[0];
    // With a head of "*..." (a label) or a backslash (text), items[1] is the name and the item
    // count must be even. Otherwise items[0] is a tag name and the count must be odd. For example,
    // "jump,file,a.txt,label,*x" has 5 items and gives tag jump with file=a.txt and label=*x.
    if (!head.empty() && head[0] == '*') {
      block.type = Block::TYPE_LABEL;
      pairsEven = true;
      first = 2;
    } else if (!head.empty() && head[0] == '\\') {
      block.type = Block::TYPE_TEXT;
      pairsEven = true;
      first = 2;
    } else {
      block.type = Block::TYPE_TAG;
      pairsEven = false;
      first = 1;
    }
    bool even = items.size() % 2 == 0;
    if (even != pairsEven || items.size() < first) {
      s.LogAt(1, tag.line, s.Local(messages::kInvalidParameter));
      return false;
    }
    block.line = tag.line;
    block.name = items[first - 1];
    // Attributes are taken as key/value pairs; a repeated key keeps its last value.
    for (std::size_t i = first; i + 1 < items.size(); i += 2) block.attributes[items[i]] = items[i + 1];
    // The built block runs with the same replay flag, and its result decides whether the frame
    // ends.
    return s.Execute(block, replay);
  }
  // Only the listed commands act, and most of them only set a request flag. The frame ends in
  // every case, even for an unknown command.
  static bool Exec(Script& s, const Block& tag, bool) {
    const std::string& command = tag.Get("command");
    if (command == "rclick") {
      s.m_rclickRequest = true;
    } else if (command == "automode") {
      s.SetAutomode(true, true);
    } else if (command == "skip") {
      // skip toggles command skipping rather than turning it on.
      s.SetCommandSkip(!s.m_commandSkip, true);
    } else if (command == "hide") {
      s.m_hideRequest = true;
    } else if (command == "backlog") {
      s.m_backlogRequest = true;
    } else if (command == "fullscreen") {
      if (s.m_services.display) s.m_services.display->ToggleFullscreen();
    }
    return true;
  }
  // layer is assigned on every call, unlike the Has-guarded settings. Any value except "0" turns a
  // stop flag on, and an allow value other than "0" or "1" leaves the permission unchanged.
  static bool Automode(Script& s, const Block& tag, bool) {
    s.m_automodeIndicator = tag.Get("layer");
    if (tag.Has("stopbyclick")) s.m_stopByClick = tag.Get("stopbyclick") != "0";
    if (tag.Has("stopbystop")) s.m_stopByStop = tag.Get("stopbystop") != "0";
    if (tag.Has("syncse")) s.m_syncSounds = SplitComma(tag.Get("syncse"));
    const std::string& allow = tag.Get("allow");
    if (allow == "0") s.AllowAutomode(false);
    if (allow == "1") s.AllowAutomode(true);
    return false;
  }
  static bool Skip(Script& s, const Block& tag, bool) {
    const std::string& allow = tag.Get("allow");
    if (allow == "0") s.AllowSkip(false);
    if (allow == "1") s.AllowSkip(true);
    return false;
  }
  static bool Hide(Script& s, const Block& tag, bool) {
    const std::string& allow = tag.Get("allow");
    if (allow == "0") s.m_hideEnabled = false;
    if (allow == "1") s.m_hideEnabled = true;
    if (tag.Has("window")) {
      auto names = SplitComma(tag.Get("window"));
      // The window list replaces the whole set, and duplicate names collapse into one.
      s.m_hideLayers = std::set<std::string>(names.begin(), names.end());
    }
    return false;
  }
};

// Every name registered here is in the table, so none of these calls can fail, and their results
// are ignored.
void CControlTags::Register(CTagTable& table) {
  table.Register("tag", &Tag);
  table.Register("stop", &Stop);
  table.Register("jump", &Jump);
  table.Register("call", &Call);
  table.Register("return", &Return);
  table.Register("exit", &Exit);
  table.Register("reset", &Reset);
  table.Register("wait", &Wait);
  table.Register("automode", &Automode);
  table.Register("skip", &Skip);
  table.Register("hide", &Hide);
  table.Register("exec", &Exec);
  table.Register("if", &If);
  table.Register("else", &Else);
  table.Register("elseif", &Else);
  table.Register("/if", [](Script&, const Block&, bool) { return false; });
  table.Register("loop", &Loop);
  table.Register("/loop", &EndLoop);
  table.Register("macroadd", &MacroAdd);
  table.Register("macrodel", &MacroDel);
}

// Installs this file's handlers into an interpreter's tag table.
void RegisterControlTags(CTagTable& table) { CControlTags::Register(table); }

}  // namespace virelle
