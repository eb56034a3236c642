// Handlers of the host-facing tags, the key configuration tags and the
// console part of the debugger tags.
#include "input/CInput.h"
#include "interpreter/CMainScript.h"
#include "interpreter/InterpreterMessages.h"
#include "interpreter/ScriptText.h"
#include "variable/CKelVariables.h"

namespace virelle {

namespace {

using Block = CScriptBlock;

// Serves statusbar, direction and vibrate, which are accepted and have no effect.
bool Nothing(CMainScript&, const Block&, bool) { return false; }

bool Caption(CMainScript& s, const Block& tag, bool) {
  if (IPlatform* platform = s.Services().platform) platform->SetCaption(tag.Get("data"));
  return false;
}

bool Dialog(CMainScript& s, const Block& tag, bool) {
  IPlatform* platform = s.Services().platform;
  if (tag.Has("varname")) {
    // Without a platform the answer counts as no, so the variable is still written, with 0.
    bool yes = platform && platform->AskYesNo(tag.Get("title"), tag.Get("message"));
    s.Variables().SetInt(tag.Get("varname"), yes ? 1 : 0);
  } else if (platform) {
    platform->ShowMessage(tag.Get("title"), tag.Get("message"));
  }
  return false;
}

bool OpenBrowser(CMainScript& s, const Block& tag, bool) {
  // The address is one argument of the opener, never part of a shell command.
  if (IPlatform* platform = s.Services().platform) platform->StartProcess({"xdg-open", tag.Get("url")});
  return false;
}

bool Autosave(CMainScript& s, const Block& tag, bool) {
  const std::string& allow = tag.Get("allow");
  // Only the exact texts "0", "1" and "2" change the mode; "3", " 1" or an absent value leave it
  // as it was.
  if (allow == "0" || allow == "1" || allow == "2") s.AutosaveMode() = allow[0] - '0';
  return false;
}

bool KeyConfig(CMainScript& s, const Block& tag, bool) {
  if (!tag.Has("role")) {
    // Logged at level 1 at the tag's line, and the key configuration stays untouched.
    s.LogAt(1, tag.line, s.Local(messages::kRoleRequired));
    return false;
  }
  int role = ParseDecimal(tag.Get("role"));
  // The role's keys are replaced rather than extended: with an empty keys text the role ends up
  // with no keys, because SplitComma gives no items.
  s.KeyConfig().ClearRole(role);
  // Each item goes through ParseDecimal, so "13,x" adds key 13 and key 0.
  for (const std::string& key : SplitComma(tag.Get("keys"))) s.KeyConfig().AddKey(role, ParseDecimal(key));
  return false;
}

bool Rclick(CMainScript& s, const Block& tag, bool) {
  const std::string& allow = tag.Get("allow");
  // Any other allow value leaves the flag as it is; "file" is applied whatever allow says.
  if (allow == "0") s.RclickEnabled() = false;
  if (allow == "1") s.RclickEnabled() = true;
  if (tag.Has("file")) s.RclickScript() = tag.Get("file");
  return false;
}

bool Debug(CMainScript& s, const Block& tag, bool) {
  // The debugger channel (mode 2) and the network endpoint (mode 3) belong to
  // the network subsystem's debugger link.
  const int mode = ParseDecimal(tag.Get("mode"));
  // The mode is set even when it is absent or not numeric, and then it is 0; the level is set only
  // when it is given.
  s.ScriptLog().SetMode(mode);
  if (tag.Has("level")) s.ScriptLog().SetLevel(ParseDecimal(tag.Get("level")));
  // The link is told the same mode, so modes 2 and 3 reach it as well as the log.
  if (IDebugLink* link = s.Services().debug) link->Open(mode);
  return false;
}

bool DebugPrint(CMainScript& s, const Block& tag, bool) {
  // The text starts with the tag's name and a space before the data, and is logged at the given
  // level at the tag's line.
  s.LogAt(ParseDecimal(tag.Get("level")), tag.line, tag.name + " " + tag.Get("data"));
  return false;
}

bool DebugReload(CMainScript& s, const Block&, bool) {
  s.DebugReload();
  return false;
}

bool Var(CMainScript& s, const Block& tag, bool) {
  // The context gives var the interpreter's variables, its random source, the log sink, the
  // caret's current file with this tag's line, and the charset.
  CVarTag::Context context{s.Variables(), s.Random(), s.VarLogSink(), s.Caret().file, tag.line, s.Charset()};
  s.VarTag().Run(tag.attributes, context);
  return false;
}

}  // namespace

// Maps tag names to the handlers above; statusbar, direction and vibrate all share Nothing.
void RegisterSystemTags(CTagTable& table) {
  table.Register("caption", &Caption);
  table.Register("dialog", &Dialog);
  table.Register("openbrowser", &OpenBrowser);
  table.Register("autosave", &Autosave);
  table.Register("statusbar", &Nothing);
  table.Register("direction", &Nothing);
  table.Register("vibrate", &Nothing);
  table.Register("keyconfig", &KeyConfig);
  table.Register("rclick", &Rclick);
  table.Register("debug", &Debug);
  table.Register("debugprint", &DebugPrint);
  table.Register("debugreload", &DebugReload);
  table.Register("var", &Var);
}

}  // namespace virelle
