#pragma once
// The message-layer form of text input: what the player types, and the input
// method's composition underlined after it, are written into the current message
// layer by its own renderer. The input method shows its candidates in its own
// window at the text position (the platform does not hand the list out).
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace virelle {

class CTextRenderer;

class IIme {
 public:
  virtual ~IIme() = default;
  virtual void Start(std::function<CTextRenderer*()> renderer, const std::string& text) = 0;
  virtual void Redraw() = 0;
  virtual void Stop() = 0;
};

class CIme : public IIme {
 public:
  using ChangeCallback = std::function<void(const std::string& text)>;
  using FinishCallback = std::function<void()>;
  static constexpr std::size_t kMaxBytes = 1024;

  CIme(int charset, ChangeCallback onChange, FinishCallback onFinish)
      : charset_(charset), onChange_(std::move(onChange)), onFinish_(std::move(onFinish)) {}

  // `renderer` finds the message layer's renderer at each redraw (the layer may go).
  void Start(std::function<CTextRenderer*()> renderer, const std::string& text) override;
  void Redraw() override;
  void Stop() override;

  // Committed text (UTF-8), which also ends composing.
  void Type(std::string_view utf8);
  void Compose(std::string_view utf8);
  // 8 removes the last whole character, 13 finishes the input.
  void Key(int code);
  bool IsDone() const { return done_; }
  const std::string& GetText() const { return text_; }
  const std::string& GetComposition() const { return composition_; }

 private:
  int charset_;
  ChangeCallback onChange_;
  FinishCallback onFinish_;
  std::function<CTextRenderer*()> renderer_;
  std::string text_;
  std::string composition_;
  std::vector<std::string> candidates_;  // stays empty: the input method draws its own list
  int selected_ = 0;
  bool done_ = false;
};

}  // namespace virelle
