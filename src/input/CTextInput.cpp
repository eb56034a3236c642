/*
 * Runs the "ime" tag, one input at a time: each use closes any running input, then builds either a
 * CTextField shown over the game and published in the graphics context, or a CIme that types into
 * the current message layer, and puts the interpreter into its timed wait. Both get a change
 * callback that writes the text into the tag's "varname" variable and a finish callback. The
 * application forwards typed text, composition and keys to whichever object is live. Finish only
 * marks the input and resumes the script; Update, once a frame, then closes it.
 */
#include "input/CTextInput.h"

#include "graphics/DisplayAttributes.h"
#include "input/CIme.h"
#include "input/CTextField.h"
#include "interpreter/CMainScript.h"
#include "text/CFontRenderer.h"
#include "variable/CKelVariables.h"

namespace virelle {

CTextInput::CTextInput(CMainScript& script, CGraphicsContext& context, std::shared_ptr<CFileFactory> files,
                       std::function<CTextRenderer*()> messageRenderer)
    : script_(script), context_(context), files_(std::move(files)), messageRenderer_(std::move(messageRenderer)) {}

CTextInput::~CTextInput() { Close(); }

void CTextInput::Register() {
  // The tag's replay flag is ignored. Ime always returns true, which makes the interpreter stop
  // executing blocks for this frame.
  script_.Tags().Register("ime", [this](CMainScript&, const CScriptBlock& tag, bool) { return Ime(tag); });
}

bool CTextInput::Ime(const CScriptBlock& tag) {
  // Closing first drops the previous field or IME and its callbacks, so a second "ime" tag
  // replaces the running input.
  Close();
  const std::string varname = tag.Get("varname");
  CMainScript* script = &script_;
  // Captures the script pointer and a copy of the name; with an empty "varname" the input still
  // runs but its text is stored nowhere.
  auto onChange = [script, varname](const std::string& text) {
    if (!varname.empty()) script->Variables().SetString(varname, text);
  };
  // Captures this: the callback lives in field_ or ime_, both owned here and released in Close.
  auto onFinish = [this] { Finish(); };
  if (tag.Get("type") == "field") {
    auto fonts = std::make_shared<CFontRenderer>(context_.surfaceFactory, files_, context_.loaders);
    field_ = std::make_shared<CTextField>(context_, fonts, script_.Charset(), script_.Now(), onChange, onFinish);
    field_->Show(ParseDecimalPrefix(tag.Get("left")), ParseDecimalPrefix(tag.Get("top")),
                 ParseDecimalPrefix(tag.Get("width")), ParseDecimalPrefix(tag.Get("height")), tag.Get("default"));
    // The context holds its own reference; Close clears it only while it still points at this
    // field.
    context_.textField = field_;
  } else {
    ime_ = std::make_unique<CIme>(script_.Charset(), onChange, onFinish);
    ime_->Start(messageRenderer_, tag.Get("default"));
  }
  finished_ = false;
  // In the timed wait the interpreter skips its key handlers, right-click, hide, backlog and mode
  // roles, so Enter and the other keys reach only the input.
  script_.SetState(CMainScript::kTimedWait);
  return true;
}

void CTextInput::Finish() {
  // The object goes at the next update, after the key that ended it is handled.
  finished_ = true;
  // A script that already left the timed wait is not resumed a second time.
  if (script_.State() == CMainScript::kTimedWait) script_.Resume();
}

void CTextInput::Close() {
  if (ime_) ime_->Stop();
  ime_.reset();
  if (field_ && context_.textField == field_) context_.textField.reset();
  field_.reset();
  finished_ = false;
}

void CTextInput::Type(const std::string& utf8) {
  if (field_) field_->Type(utf8);
  if (ime_) ime_->Type(utf8);
}

void CTextInput::Compose(const std::string& utf8) {
  if (field_) field_->Compose(utf8);
  if (ime_) ime_->Compose(utf8);
}

void CTextInput::Key(int code, std::uint32_t now) {
  if (field_) field_->Key(code, now);
  // The IME takes no time, so the Enter guard applies only to the field.
  if (ime_) ime_->Key(code);
}

bool CTextInput::GetFieldRect(int& x, int& y, int& width, int& height) const {
  if (!field_) return false;
  x = field_->GetX();
  y = field_->GetY();
  width = field_->GetFieldWidth();
  height = field_->GetFieldHeight();
  return true;
}

void CTextInput::Update() {
  if (!IsActive()) return;
  // Finished inputs are removed here rather than inside Finish, which runs while the field is
  // still handling the key.
  if (finished_ || script_.State() != CMainScript::kTimedWait) Close();
}

std::shared_ptr<CTextInput> RegisterTextInput(CMainScript& script, CGraphicsContext& context,
                                              std::shared_ptr<CFileFactory> files,
                                              std::function<CTextRenderer*()> messageRenderer) {
  auto input = std::make_shared<CTextInput>(script, context, std::move(files), std::move(messageRenderer));
  input->Register();
  return input;
}

}  // namespace virelle
