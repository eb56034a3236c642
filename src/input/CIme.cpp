/*
 * Keeps the committed text and the current composition of one input session and draws both through
 * a renderer looked up at each redraw. Start resets the session and draws the initial text, and
 * Type, Compose and Key change the text or the composition and then redraw. Changes to the
 * committed text are reported through the change callback. Enter with no composition reports the
 * text, marks the session done and calls the finish callback, and after that every editing call
 * returns at once.
 */
#include "input/CIme.h"

#include "encoding/LocalText.h"
#include "input/TextEditing.h"
#include "text/CTextRenderer.h"
#include "text/TextProperty.h"

namespace virelle {

void CIme::Start(std::function<CTextRenderer*()> renderer, const std::string& text) {
  Stop();
  renderer_ = std::move(renderer);
  text_ = text.substr(0, kMaxBytes);
  done_ = false;
  Redraw();
}

void CIme::Redraw() {
  CTextRenderer* r = renderer_ ? renderer_() : nullptr;
  if (!r) return;
  r->ClearPage();
  if (!text_.empty()) r->AddText(text_);
  const int style = r->GetProperty().style;
  // The style is saved and put back so that only the composition is underlined, not the text drawn
  // after it.
  if (!composition_.empty()) {
    r->GetProperty().style = style | STYLE_UNDERLINE;
    r->AddText(composition_);
    r->GetProperty().style = style;
  }
  for (std::size_t i = 0; i < candidates_.size(); ++i)
    r->AddText(int(i) == selected_ ? "[" + candidates_[i] + "] " : candidates_[i] + " ");
}

void CIme::Stop() {
  text_.clear();
  composition_.clear();
  candidates_.clear();
  renderer_ = nullptr;
}

void CIme::Type(std::string_view utf8) {
  if (done_) return;
  // Committed text is the composition's result: composing is over.
  composition_.clear();
  if (AppendTyped(text_, utf8, charset_, kMaxBytes) && onChange_) onChange_(text_);
  Redraw();
}

void CIme::Compose(std::string_view utf8) {
  if (done_) return;
  composition_ = LocalText(utf8, charset_);
  Redraw();
}

void CIme::Key(int code) {
  if (done_) return;
  if (code == 8) {
    // Backspace is ignored while a composition is shown, and also when the text is empty; nothing
    // is reported or redrawn then.
    if (!composition_.empty() || !RemoveLastChar(text_, charset_)) return;
    if (onChange_) onChange_(text_);
    Redraw();
  } else if (code == 13 && composition_.empty()) {
    if (onChange_) onChange_(text_);
    done_ = true;
    if (onFinish_) onFinish_();
  }
}

}  // namespace virelle
