/*
 * Builds a one-line text field from a white background layer, a one-pixel black caret layer and
 * its own text renderer. Typing, composing and backspace change the text or the underlined
 * composition and then relayout. Relayout scrolls leading characters away until the line fits and
 * puts the caret after it. Enter, after a guard time since creation, reports the text, closes the
 * field and calls the finish callback. A closed field ignores input and is not drawn.
 */
#include "input/CTextField.h"

#include <algorithm>

#include "encoding/LocalText.h"
#include "input/TextEditing.h"
#include "system/Charset.h"
#include "text/CTextRenderer.h"
#include "text/TextProperty.h"

namespace virelle {

CTextField::CTextField(CGraphicsContext& context, std::shared_ptr<CFontRenderer> fonts, int charset,
                       std::uint32_t now, ChangeCallback onChange, FinishCallback onFinish)
    : context_(context),
      renderer_(std::make_shared<CTextRenderer>(std::move(fonts), context.layerFactory, charset)),
      charset_(charset),
      created_(now),
      onChange_(std::move(onChange)),
      onFinish_(std::move(onFinish)) {}

CTextField::~CTextField() = default;

std::shared_ptr<ILayer> CTextField::Box(int width, int height, std::uint32_t argb) {
  if (!context_.surfaceFactory || !context_.layerFactory || width <= 0 || height <= 0) return nullptr;
  std::shared_ptr<ISurface> surface = context_.surfaceFactory->Create();
  // A nonzero result from Create is taken as failure, and no layer is made.
  if (!surface || surface->Create(width, height, PIXELFORMAT_X8R8G8B8, 0)) return nullptr;
  surface->Fill(argb);
  std::shared_ptr<ILayer> layer = context_.layerFactory->Create();
  layer->SetSurface(surface);
  return layer;
}

void CTextField::Show(int x, int y, int width, int height, const std::string& text) {
  // The glyph size is a byte: a taller field keeps the largest face.
  x_ = x;
  y_ = y;
  width_ = std::max(1, width);
  height_ = std::clamp(height, 1, 255);
  background_ = Box(width_, height_, 0xFFFFFFFF);
  caret_ = Box(1, height_, 0xFF000000);
  if (background_) {
    background_->SetLeft(x_);
    background_->SetTop(y_);
  }
  // Empty text keeps whatever the field already holds.
  if (!text.empty()) text_ = text.substr(0, kMaxBytes);
  Relayout();
}

void CTextField::Type(std::string_view utf8) {
  if (closed_) return;
  // Committed text is the composition's result: composing is over.
  composition_.clear();
  const bool changed = AppendTyped(text_, utf8, charset_, kMaxBytes);
  Relayout();
  if (changed && onChange_) onChange_(text_);
}

void CTextField::Compose(std::string_view utf8) {
  if (closed_) return;
  composition_ = LocalText(utf8, charset_);
  Relayout();
}

void CTextField::Key(int code, std::uint32_t now) {
  if (closed_) return;
  if (code == 8) {
    if (!RemoveLastChar(text_, charset_)) return;
    Relayout();
    if (onChange_) onChange_(text_);
  } else if (code == 13) {
    // Enter within kEnterGuardMs of creation is dropped without any report. The unsigned
    // difference stays right across a clock wrap.
    if (now - created_ <= kEnterGuardMs) return;
    if (onChange_) onChange_(text_);
    closed_ = true;
    if (onFinish_) onFinish_();
  }
}

void CTextField::Relayout() {
  CProperty p(charset_);
  p.face = LocalText(kFace, charset_);
  p.size = static_cast<std::uint8_t>(height_);
  p.left = x_;
  p.top = y_;
  p.width = 1 << 20;  // one line: the field scrolls instead of wrapping
  p.height = height_ * 2;
  p.anchorcenter = false;
  p.color = 0x000000;
  p.rubysize = 0;
  // Scrolled to the caret (at the end): leading characters give way until the
  // text and the composition fit the field.
  std::size_t from = 0;
  // Each pass redraws from the current start. With a 100-wide field and text measuring 130, the
  // first character drops on each pass until the line is under 100 wide or no typed text is left.
  for (;;) {
    renderer_->SetProperty(p);
    renderer_->ClearPage();
    const std::string_view typed = std::string_view(text_).substr(std::min(from, text_.size()));
    if (!typed.empty()) renderer_->AddText(typed);
    if (!composition_.empty()) {
      renderer_->GetProperty().style |= STYLE_UNDERLINE;
      renderer_->AddText(composition_);
      renderer_->GetProperty().style &= ~STYLE_UNDERLINE;
    }
    if (renderer_->GetMaxLineWidth() < width_ || from >= text_.size()) break;
    // Moves by one whole character so that a multibyte character is never cut, and by at least one
    // byte so that the loop ends.
    from += std::max<std::size_t>(1, CharLengthAt(text_, from, charset_));
  }
  if (caret_) {
    // The caret is held to the last column when the line fills the field.
    caret_->SetLeft(x_ + std::min(renderer_->GetMaxLineWidth(), width_ - 1));
    caret_->SetTop(y_);
  }
}

// Runs even when the field is closed, in the same order as rendering, so the caret lies over the
// text.
void CTextField::OnUpdate(const CMatrix2D& world, float alpha, int) {
  if (background_) background_->Update(world, alpha);
  renderer_->Update(world, alpha);
  if (caret_) caret_->Update(world, alpha);
}

void CTextField::OnRender(const CMatrix2D& world, float alpha, int) {
  if (closed_) return;
  if (background_) background_->Render(world, alpha);
  renderer_->Render(world, alpha);
  if (caret_) caret_->Render(world, alpha);
}

}  // namespace virelle
