#pragma once
// Message text as display objects: a page of lines, each line a row of blocks,
// each block base characters with optional ruby above them. Lines break by width
// with the Japanese line-head and line-foot rules (hanging punctuation, push-out),
// are aligned, laid out about one text anchor, and characters animate in and out
// with tweens.
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/CDisplayObject.h"
#include "graphics/ILayer.h"
#include "text/CFontRenderer.h"
#include "text/TextProperty.h"

namespace virelle {

// Bytes of the text unit at `pos`: one character of `encoding`, or a whole run of
// ASCII letters (at most 1023 bytes), so that an English word stays in one piece.
std::size_t TextUnitLength(std::string_view text, std::size_t pos, int encoding);

class CTextRenderer : public CDisplayObject {
 public:
  using CProperty = virelle::CProperty;
  using CFontProperty = virelle::CFontProperty;

  // One step of a show, hide or window animation.
  struct CTweenInfo {
    enum EParam : int { PARAM_LEFT = 0, PARAM_TOP = 1, PARAM_ALPHA = 2, PARAM_XSCALE = 3, PARAM_YSCALE = 4, PARAM_ROTATE = 5 };
    int param = PARAM_ALPHA;
    bool entire = false;  // animate whole blocks instead of characters
    int ease = 0;
    int diff = 0;         // 16.16 for the scales
    int msec = 0;
    int delay = 0;        // between one character (or block) and the next
    bool randomdelay = false;
    bool out = false;     // from the current value to value + diff (else back from value + diff)
  };

  // What blocks and characters share: a position in the parent, a tween offset,
  // and the transform values that tweens animate.
  class CPiece : public CDisplayObject {
   public:
    int GetParam(int param) const;
    void SetParam(int param, int value);
    // Pushes position, alpha, scales and rotation to the display properties.
    virtual void ApplyProperties();

    int x = 0, y = 0;
    int dx = 0, dy = 0;  // tween offsets
    int alpha = 255;
    int xscale = kUnitScale, yscale = kUnitScale;
    int rotate = 0;
  };

  class COneChar : public CPiece {
   public:
    void ApplyProperties() override;
    int GetWidth() const override { return width; }

    int index = 0;
    int width = 0;
    bool ruby = false;
    std::uint32_t code = 0;
    std::shared_ptr<ILayer> sprite;  // null for a character without glyph

   protected:
    void OnUpdate(const CMatrix2D& world, float alpha, int flags) override;
    void OnRender(const CMatrix2D& world, float alpha, int flags) override;
  };
  using CharPtr = std::shared_ptr<COneChar>;

  // What a block and a line share: an object attached to it (the click-wait glyph),
  // placed in its coordinates and drawn after its own children.
  class CAttachHolder {
   public:
    void AttachObject(std::shared_ptr<IDisplayObject> object, int ax, int ay);

    std::shared_ptr<IDisplayObject> attached;

   protected:
    void VisitAttached(const CMatrix2D& world, float alpha, bool render) const;
  };

  class COneBlock : public CPiece, public CAttachHolder {
   public:
    enum EBreakClass : int { BREAK_NONE = 0, BREAK_NOT_HEAD = 1, BREAK_NOT_FOOT = 2 };
    void ApplyProperties() override;
    // Smallest character index of the block; -1 without characters.
    int FirstIndex() const;
    int LastIndex() const;
    int GetWidth() const override { return width; }
    int GetHeight() const override { return height; }

    int width = 0;
    int height = 0;
    int breakClass = BREAK_NONE;
    int style = 0;
    std::vector<CharPtr> base;
    std::vector<CharPtr> rubies;

   protected:
    void OnUpdate(const CMatrix2D& world, float alpha, int /*flags*/) override { Children(world, alpha, false); }
    void OnRender(const CMatrix2D& world, float alpha, int /*flags*/) override { Children(world, alpha, true); }

   private:
    void Children(const CMatrix2D& world, float alpha, bool render);
  };
  using BlockPtr = std::shared_ptr<COneBlock>;

  class COneLine : public CDisplayObject, public CAttachHolder {
   public:
    void AppendBlock(BlockPtr block);
    BlockPtr PopBlock();
    void Align(const CProperty& p);
    int GetWidth() const override { return width; }
    int GetHeight() const override { return height; }

    int width = 0;
    int height = 0;
    int x = 0, y = 0;
    std::vector<BlockPtr> blocks;

   protected:
    void OnUpdate(const CMatrix2D& world, float alpha, int /*flags*/) override { Children(world, alpha, false); }
    void OnRender(const CMatrix2D& world, float alpha, int /*flags*/) override { Children(world, alpha, true); }

   private:
    void Children(const CMatrix2D& world, float alpha, bool render);
  };
  using LinePtr = std::shared_ptr<COneLine>;

  // A laid-out glyph as data: position in the renderer (before block and character
  // transforms), width, and which row it belongs to.
  struct GlyphPlace {
    int index;
    int x, y;
    int width;
    bool ruby;
    std::uint32_t code;
    int line;
  };

  CTextRenderer(std::shared_ptr<CFontRenderer> fonts, std::shared_ptr<ILayerFactory> sprites, int encoding);
  ~CTextRenderer() override;

  CFontProperty& GetProperty() { return property_; }
  const CFontProperty& GetProperty() const { return property_; }
  void SetProperty(const CProperty& p) { property_ = CFontProperty(p); laidOut_ = false; }
  const std::shared_ptr<CFontRenderer>& GetFontRenderer() const { return fonts_; }

  void SetProhibitRules(const std::set<std::string>& head, const std::set<std::string>& foot);
  void ResetProhibitRules() { SetProhibitRules({}, {}); }
  const std::set<std::string>& GetHeadSet() const { return head_; }
  const std::set<std::string>& GetFootSet() const { return foot_; }
  int GetEncoding() const { return encoding_; }
  void SetEncoding(int kind);

  // 0 when the block was placed, 1 when the page overflows (the block is dropped).
  virtual int AddBlock(BlockPtr block);
  // The character count after the text, or -1 (a unit wider than a line) or -2
  // (page full); `failedAt` then receives the byte position of the failing unit.
  int AddText(std::string_view text, std::size_t* failedAt);
  int AddText(std::string_view text) { return AddText(text, nullptr); }
  int AddUnit(std::string_view base, std::string_view ruby);
  void NewLine();
  virtual void ClearPage(const std::vector<CTweenInfo>& hideSteps);
  void ClearPage() { ClearPage({}); }
  void ApplyShowTweens(const std::vector<CTweenInfo>& steps, bool continuing);
  void FinishShowTweens();
  void FinishShowTweensAndRelayout();
  int GetCurrentLine() const { return currentLine_; }
  int GetCurrentLineBlockCount() const { return static_cast<int>(lines_[static_cast<std::size_t>(currentLine_)]->blocks.size()); }
  int GetMaxLineWidth() const;
  int GetTextHeight() const;
  int GetCharCount() const { return charCount_; }
  void AttachGlyph(std::shared_ptr<IDisplayObject> object);
  bool IsShowDone() const { return NoneRunning(showTweens_); }
  bool IsHideDone() const { return NoneRunning(hideTweens_); }

  virtual LinePtr CreateLine();
  virtual BlockPtr CreateBlock(std::string_view base, std::string_view ruby);
  virtual CharPtr CreateChar(std::uint32_t code, bool ruby);
  virtual void Layout();
  bool IsLaidOut() const { return laidOut_; }

  const std::vector<LinePtr>& GetLines() const { return lines_; }
  const std::vector<LinePtr>& GetFadingLines() const { return fadingLines_; }
  // Lays out if needed and lists every glyph of the page in text order.
  std::vector<GlyphPlace> GetGlyphPlaces();
  void SetRandomSeed(unsigned seed) { random_.seed(seed); }

 protected:
  void OnUpdate(const CMatrix2D& world, float alpha, int /*flags*/) override { Children(world, alpha, false); }
  void OnRender(const CMatrix2D& world, float alpha, int /*flags*/) override { Children(world, alpha, true); }

  // Numbers a new character and gives it its properties, glyph sprite and width.
  void InitChar(COneChar& c, std::uint32_t code, bool ruby);
  // Draws (or updates) the fading-out lines, then the page, laying out first.
  virtual void Children(const CMatrix2D& world, float alpha, bool render);

 private:
  void SelectFont(const std::string& face, int size);
  void StepBlock(COneBlock& block, const CTweenInfo& step, int& counter, std::vector<int>& handles);
  int Tween(const std::shared_ptr<CPiece>& piece, const CTweenInfo& step, int delay);
  int StepDelay(const CTweenInfo& step, int counter);
  void MoveToNextLine();
  // The placing algorithm itself (AddBlock may be overridden; wrapping re-enters here).
  int PlaceBlock(BlockPtr block);
  static bool NoneRunning(const std::vector<int>& handles);
  static void FinishAll(std::vector<int>& handles);

  std::shared_ptr<CFontRenderer> fonts_;
  std::shared_ptr<ILayerFactory> sprites_;
  CFontProperty property_;
  std::set<std::string> head_;
  std::set<std::string> foot_;
  int encoding_;
  bool laidOut_ = false;
  bool afterNewline_ = false;
  bool pushOut_ = false;
  int currentLine_ = 0;
  int currentY_ = 0;
  int charCount_ = 0;
  int showStart_ = 0;
  std::vector<LinePtr> lines_;
  std::vector<LinePtr> fadingLines_;
  std::vector<int> showTweens_;
  std::vector<int> hideTweens_;
  std::minstd_rand random_;
};

}  // namespace virelle
