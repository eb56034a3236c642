/*
 * Holds message-layer helpers. It covers the saving of CGlyphInfo by numbered fields, the mapping
 * from step-list names and tag attributes to tween steps, the layer's font stack, and the registry
 * that creates layers on first use. BeginMessage records the property, the font stack and the
 * prohibit state in force when a message starts.
 */
#include "text/CMessageLayer.h"

#include "graphics/DisplayAttributes.h"
#include "save/CSerializer.h"
#include "system/CIni.h"

namespace virelle {

void CGlyphInfo::Save(CSerializer& s) const {
  // Load reads the same tag numbers, so both lists must change together.
  s.Write(homing, 1);
  s.Write(lineUsesLayer, 2);
  s.Write(pageUsesLayer, 3);
  s.Write(lineLayer, 4);
  s.Write(pageLayer, 5);
  s.Write(static_cast<std::int32_t>(lineX), 6);
  s.Write(static_cast<std::int32_t>(lineY), 7);
  s.Write(static_cast<std::int32_t>(pageX), 8);
  s.Write(static_cast<std::int32_t>(pageY), 9);
}

void CGlyphInfo::Load(CSerializer& s) {
  s.Read(homing, 1);
  s.Read(lineUsesLayer, 2);
  s.Read(pageUsesLayer, 3);
  s.Read(lineLayer, 4);
  s.Read(pageLayer, 5);
  s.Read(lineX, 6);
  s.Read(lineY, 7);
  s.Read(pageX, 8);
  s.Read(pageY, 9);
}

int StepListFromName(const std::string& type) {
  // The names are ordered by step-list index, and an unknown name gives -1.
  static const char* kNames[STEPS_COUNT] = {"in", "out", "show", "hide", "backlog_down_in", "backlog_down_out",
                                            "backlog_up_in", "backlog_up_out"};
  for (int i = 0; i < STEPS_COUNT; ++i)
    if (type == kNames[i]) return i;
  return -1;
}

bool MakeTweenStep(const CScriptBlock::Attributes& a, int list, CTextRenderer::CTweenInfo& step) {
  auto get = [&a](const char* key) -> std::string {
    auto it = a.find(key);
    return it == a.end() ? std::string() : it->second;
  };
  static const char* kParams[] = {"left", "top", "alpha", "xscale", "yscale", "rotate"};
  std::string param = get("param");
  step = CTextRenderer::CTweenInfo{};
  // An "entire" prefix, as in "entirealpha", sets entire and leaves "alpha" to be matched.
  if (param.rfind("entire", 0) == 0) {
    step.entire = true;
    param = param.substr(6);
  }
  step.param = -1;
  for (int i = 0; i < 6; ++i)
    if (param == kParams[i]) step.param = i;
  // An unknown param makes the step invalid; if no ease name matches, ease keeps its default.
  if (step.param < 0) return true;
  static const char* kCurves[] = {"quad", "cubic", "quart", "quint", "expo", "circ", "sine", "back", "elastic", "bounce"};
  static const char* kKinds[] = {"easein_", "easeout_", "easeinout_"};
  const std::string ease = get("ease");
  for (int c = 0; c < 10; ++c)
    for (int k = 0; k < 3; ++k)
      if (ease == std::string(kKinds[k]) + kCurves[c]) step.ease = 1 + c * 3 + k;
  step.diff = DecimalPrefix(get("diff"));
  if (step.param == CTextRenderer::CTweenInfo::PARAM_XSCALE || step.param == CTextRenderer::CTweenInfo::PARAM_YSCALE)
    step.diff = PercentToFixed(step.diff);
  step.msec = DecimalPrefix(get("msec"));
  step.delay = DecimalPrefix(get("delay"));
  step.randomdelay = a.count("randomdelay") && get("randomdelay") != "0";
  // out is false only for the in, show and both backlog-in lists.
  step.out = list != STEPS_IN && list != STEPS_SHOW && list != STEPS_BACKLOG_DOWN_IN && list != STEPS_BACKLOG_UP_IN;
  return false;
}

void CMessageLayer::ApplyFont(const CFontProperty& p, bool replaceTop) {
  renderer_->SetProperty(p);
  if (replaceTop && !fontStack_.empty()) fontStack_.back() = p;
  else fontStack_.push_back(p);
}

bool CMessageLayer::PopFont() {
  // The bottom entry is never popped; with fewer than two entries the call returns true.
  if (fontStack_.size() < 2) return true;
  fontStack_.pop_back();
  renderer_->SetProperty(fontStack_.back());
  return false;
}

void CMessageLayer::ResetFont(const CFontProperty& p) {
  fontStack_.clear();
  ApplyFont(p, false);
}

void CMessageLayer::BeginMessage() {
  startProperty_ = renderer_->GetProperty();
  startFonts_ = fontStack_;
  startProhibit_ = prohibit_;
}

CMessageLayer& CMessageLayers::Fetch(const std::string& id) {
  auto& slot = layers_[id];
  if (!slot) {
    // A new layer starts with the default font, and that is recorded as its message start.
    slot = std::make_unique<CMessageLayer>(factory_());
    slot->ResetFont(default_);
    slot->BeginMessage();
  }
  return *slot;
}

CMessageLayer* CMessageLayers::Find(const std::string& id) {
  auto it = layers_.find(id);
  return it == layers_.end() ? nullptr : it->second.get();
}

void CMessageLayers::Clear() {
  layers_.clear();
  idStack_.clear();
  current_.clear();
  counter_ = 0;
}

}  // namespace virelle
