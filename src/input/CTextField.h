#pragma once
// The "field" form of text input: an edit box drawn over the game with the text
// renderer (a fixed-pitch Japanese face at the field's height), with a caret, the
// input method's composition underlined at the caret, and the text scrolled to
// keep the caret in view. The text is kept in the game's character set.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "graphics/CDisplayObject.h"
#include "graphics/CGraphicsContext.h"

namespace virelle {

class CFontRenderer;
class CTextRenderer;

class ITextField {
 public:
  virtual ~ITextField() = default;
  virtual void Show(int x, int y, int width, int height, const std::string& text) = 0;
  virtual std::string GetText() const = 0;
};

class CTextField : public CDisplayObject, public ITextField {
 public:
  using ChangeCallback = std::function<void(const std::string& text)>;
  using FinishCallback = std::function<void()>;
  // The Enter that started the input must not end it at once.
  static constexpr std::uint32_t kEnterGuardMs = 1000;
  static constexpr std::size_t kMaxBytes = 1024;
  // The face asked for; the font lookup maps it to an installed Japanese face.
  static constexpr const char* kFace = "ＭＳ ゴシック";

  CTextField(CGraphicsContext& context, std::shared_ptr<CFontRenderer> fonts, int charset, std::uint32_t now,
             ChangeCallback onChange, FinishCallback onFinish);
  ~CTextField() override;
  std::shared_ptr<IDisplayObject> Clone(bool) const override { return nullptr; }

  void Show(int x, int y, int width, int height, const std::string& text) override;
  std::string GetText() const override { return text_; }

  // Committed text (UTF-8), which also ends composing: each character the game's
  // character set can hold is appended, and the change callback receives the text.
  void Type(std::string_view utf8);
  // The input method's composition (UTF-8); empty when composing ends.
  void Compose(std::string_view utf8);
  // A key (Windows virtual-key code) at `now`: 8 removes the last whole character,
  // 13 finishes the input once the guard time has passed.
  void Key(int code, std::uint32_t now);
  bool IsClosed() const { return closed_; }
  const std::string& GetComposition() const { return composition_; }
  // The field's rectangle in logical pixels (where the input method shows its window).
  int GetX() const { return x_; }
  int GetY() const { return y_; }
  int GetFieldWidth() const { return width_; }
  int GetFieldHeight() const { return height_; }

 protected:
  void OnUpdate(const CMatrix2D& world, float alpha, int flags) override;
  void OnRender(const CMatrix2D& world, float alpha, int flags) override;

 private:
  void Relayout();
  std::shared_ptr<ILayer> Box(int width, int height, std::uint32_t argb);

  CGraphicsContext& context_;
  std::shared_ptr<CTextRenderer> renderer_;
  std::shared_ptr<ILayer> background_;
  std::shared_ptr<ILayer> caret_;
  int charset_;
  std::uint32_t created_;
  ChangeCallback onChange_;
  FinishCallback onFinish_;
  std::string text_;         // game character set
  std::string composition_;  // game character set
  int x_ = 0, y_ = 0, width_ = 0, height_ = 0;
  bool closed_ = false;
};

}  // namespace virelle
