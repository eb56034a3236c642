#pragma once
// A message layer: a named linkable text renderer with its font stack, animation
// step lists, the tags of the current message (for the backlog) and its click-wait
// glyph settings; and the registry of message layers by id.
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "save/ISerializable.h"
#include "script/CScriptBlock.h"
#include "text/CLinkableTextRenderer.h"

namespace virelle {

class IGraphicLoader;
class CFileFactory;

// The click-wait glyph settings of a message layer.
class CGlyphInfo : public ISerializable {
 public:
  void Save(CSerializer& serializer) const override;
  void Load(CSerializer& serializer) override;

  bool homing = false;
  bool lineUsesLayer = false;
  bool pageUsesLayer = false;
  std::string lineLayer;
  std::string pageLayer;
  int lineX = 0, lineY = 0;
  int pageX = 0, pageY = 0;
};

enum EStepList : int {
  STEPS_IN = 0,
  STEPS_OUT,
  STEPS_SHOW,
  STEPS_HIDE,
  STEPS_BACKLOG_DOWN_IN,
  STEPS_BACKLOG_DOWN_OUT,
  STEPS_BACKLOG_UP_IN,
  STEPS_BACKLOG_UP_OUT,
  STEPS_COUNT,
};

// The list a "scetween" type names ("in", "out", ..., "backlog_up_out"); -1 for others.
int StepListFromName(const std::string& type);
// Builds a "scetween" step from its attributes ("param", "ease", "diff", "msec",
// "delay", "randomdelay") for list `list`; true when "param" names no parameter.
bool MakeTweenStep(const CScriptBlock::Attributes& attributes, int list, CTextRenderer::CTweenInfo& step);

class CMessageLayer {
 public:
  using Steps = std::vector<CTextRenderer::CTweenInfo>;

  explicit CMessageLayer(std::shared_ptr<CLinkableTextRenderer> renderer) : renderer_(std::move(renderer)) {}

  CLinkableTextRenderer& GetRenderer() { return *renderer_; }
  const std::shared_ptr<CLinkableTextRenderer>& GetRendererPtr() const { return renderer_; }

  // The font stack; its top is the renderer's current property set.
  std::vector<CFontProperty>& FontStack() { return fontStack_; }
  // Makes `p` the renderer's property and pushes it (or, with `replaceTop` and a
  // non-empty stack, replaces the top).
  void ApplyFont(const CFontProperty& p, bool replaceTop);
  // Pops the top and applies the new top; true when fewer than two sets are stacked.
  bool PopFont();
  // Empties the stack and starts it with `p`, which becomes the renderer's property.
  void ResetFont(const CFontProperty& p);

  Steps& GetSteps(int list) { return steps_[static_cast<std::size_t>(list)]; }
  ScriptBlockList& MessageTags() { return messageTags_; }
  CGlyphInfo& GetGlyphInfo() { return glyph_; }
  // The property set and "prohibit" tag in force when the current message began.
  CFontProperty& StartProperty() { return startProperty_; }
  ScriptBlockPtr& StartProhibit() { return startProhibit_; }
  // The font stack in force when the current message began.
  std::vector<CFontProperty>& StartFontStack() { return startFonts_; }
  // The last "prohibit" tag run on this layer (null: the default rules).
  ScriptBlockPtr& CurrentProhibit() { return prohibit_; }
  // The current property set, font stack and "prohibit" tag become the ones the
  // next message starts with.
  void BeginMessage();
  // Set while the renderer is a node of the layer tree ("layered").
  bool layered = false;

 private:
  std::shared_ptr<CLinkableTextRenderer> renderer_;
  std::vector<CFontProperty> fontStack_;
  std::array<Steps, STEPS_COUNT> steps_;
  ScriptBlockList messageTags_;
  CFontProperty startProperty_;
  ScriptBlockPtr startProhibit_;
  std::vector<CFontProperty> startFonts_;
  ScriptBlockPtr prohibit_;
  CGlyphInfo glyph_;
};

// The message layers by id, the current id and the ids saved by "chgmsg".
class CMessageLayers {
 public:
  using Factory = std::function<std::shared_ptr<CLinkableTextRenderer>()>;

  explicit CMessageLayers(Factory factory, int encoding = CHARSET_SJIS)
      : factory_(std::move(factory)), default_(encoding) {}

  // The layer of `id`, created (with the default property set) when missing.
  CMessageLayer& Fetch(const std::string& id);
  CMessageLayer* Find(const std::string& id);
  CMessageLayer* Current() { return Find(current_); }
  const std::string& GetCurrentId() const { return current_; }
  void SetCurrentId(const std::string& id) { current_ = id; }
  // The next automatic id ("1", "2", ...).
  std::string NextAutomaticId() { return std::to_string(++counter_); }
  std::vector<std::string>& IdStack() { return idStack_; }
  CFontProperty& DefaultProperty() { return default_; }
  const std::map<std::string, std::unique_ptr<CMessageLayer>>& Layers() const { return layers_; }
  void Clear();

 private:
  Factory factory_;
  CFontProperty default_;
  std::map<std::string, std::unique_ptr<CMessageLayer>> layers_;
  std::string current_;
  std::vector<std::string> idStack_;
  int counter_ = 0;
};

}  // namespace virelle
