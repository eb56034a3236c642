#pragma once
// The "ime" tag and the one text input it runs at a time: a text field over the
// game ("type" = "field") or typing into the current message layer. While it
// runs the interpreter waits (state 4); Enter ends it and the script goes on.
// The application hands it the typed text, the composition and the keys.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "graphics/CGraphicsContext.h"

namespace virelle {

class CFileFactory;
class CIme;
class CMainScript;
class CTextField;
class CTextRenderer;

class CTextInput {
 public:
  // `script` and `context` must outlive the object; `messageRenderer` gives the
  // current message layer's renderer (null when there is none).
  CTextInput(CMainScript& script, CGraphicsContext& context, std::shared_ptr<CFileFactory> files,
             std::function<CTextRenderer*()> messageRenderer);
  ~CTextInput();

  void Register();

  bool IsActive() const { return field_ || ime_; }
  void Type(const std::string& utf8);
  void Compose(const std::string& utf8);
  // Windows virtual-key codes; `now` is the frame clock.
  void Key(int code, std::uint32_t now);
  // The text field's rectangle in logical pixels; false without a field.
  bool GetFieldRect(int& x, int& y, int& width, int& height) const;
  // Once a frame: a finished input, or one the script left (a reset or a load
  // from a handler), is removed.
  void Update();

 private:
  bool Ime(const CScriptBlock& tag);
  void Finish();
  void Close();

  CMainScript& script_;
  CGraphicsContext& context_;
  std::shared_ptr<CFileFactory> files_;
  std::function<CTextRenderer*()> messageRenderer_;
  std::shared_ptr<CTextField> field_;
  std::unique_ptr<CIme> ime_;
  bool finished_ = false;
};

std::shared_ptr<CTextInput> RegisterTextInput(CMainScript& script, CGraphicsContext& context,
                                              std::shared_ptr<CFileFactory> files,
                                              std::function<CTextRenderer*()> messageRenderer);

}  // namespace virelle
