/*
 * Forwards the interpreter's caption, dialog and process requests to the platform, converting each
 * text from the game's charset with ToTerminalText; a queued scripted answer replaces a dialog and
 * is logged to stderr, and a headless platform only logs the command it would start.
 */
#include "app/CHostServices.h"

#include <cstdio>

#include "encoding/LocalText.h"
#include "platform/posix/PosixProcess.h"

namespace virelle {

void CHostServices::SetCaption(const std::string& text) {
  // Without a window set, the caption is dropped.
  if (window_) window_->SetTitle(ToTerminalText(text, charset_));
}

void CHostServices::ShowMessage(const std::string& title, const std::string& text) {
  bool ignored = false;
  // A message box consumes a scripted answer but ignores its value.
  if (scripted_.PopAnswer(ignored)) {
    std::fprintf(stderr, "dialog \"%s\": \"%s\" answered OK by the scripted input\n",
                 ToTerminalText(title, charset_).c_str(), ToTerminalText(text, charset_).c_str());
    return;
  }
  platform_.ShowMessage(ToTerminalText(title, charset_), ToTerminalText(text, charset_), false);
}

bool CHostServices::AskYesNo(const std::string& title, const std::string& text) {
  bool yes = false;
  if (scripted_.PopAnswer(yes)) {
    std::fprintf(stderr, "dialog \"%s\": \"%s\" answered %s by the scripted input\n",
                 ToTerminalText(title, charset_).c_str(), ToTerminalText(text, charset_).c_str(), yes ? "Yes" : "No");
    return yes;
  }
  return platform_.AskYesNo(ToTerminalText(title, charset_), ToTerminalText(text, charset_));
}

void CHostServices::StartProcess(const std::vector<std::string>& argv) {
  if (platform_.IsHeadless()) {
    std::fprintf(stderr, "headless: not starting");
    for (const std::string& a : argv) std::fprintf(stderr, " \"%s\"", a.c_str());
    std::fprintf(stderr, "\n");
    return;
  }
  StartDetachedProcess(argv);
}

}  // namespace virelle
