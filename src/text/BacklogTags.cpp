/*
 * Connects the backlog to the interpreter. Register installs the writebacklog and backlog tags,
 * the var-tag queries and the backlog's replay hooks, and every one of them captures a weak
 * pointer, so they do nothing once the host is gone. The viewer methods wrap CBackLog calls in
 * OnViewedLayer, which makes the viewed message layer current for the call and then restores the
 * previous one, so replayed message tags draw into the viewed layer. Register calls
 * shared_from_this, so the host must already be owned by a shared_ptr.
 */
#include "text/BacklogTags.h"

#include "interpreter/CMainScript.h"
#include "interpreter/ScriptText.h"
#include "system/CIni.h"
#include "text/CTextSystem.h"
#include "variable/CKelVariables.h"
#include "variable/CVarTag.h"

namespace virelle {
namespace {

using Block = CScriptBlock;

// Any value other than "0" counts as on.
bool On(const Block& tag, const std::string& key) { return tag.Get(key) != "0"; }

}  // namespace

template <typename F>
auto CBacklogHost::OnViewedLayer(F&& f) {
  CMessageLayers& layers = text_.Layers();
  const std::string current = layers.GetCurrentId();
  layers.SetCurrentId(viewed_);
  // The guard restores the previous current id even if `f` throws. `id` refers to the local
  // `current`, which is declared first and so outlives the guard.
  struct Restore {
    CMessageLayers& layers;
    const std::string& id;
    ~Restore() { layers.SetCurrentId(id); }
  } restore{layers, current};
  return f();
}

bool CBacklogHost::Open(const std::string& layer) {
  CBackLog& backlog = text_.BackLog();
  // On an empty backlog this returns true and leaves `viewed_` unchanged.
  if (backlog.GetSize() == 0) return true;
  viewed_ = layer;
  CMessageLayer& view = text_.Layers().Fetch(layer);
  // The layer is cleared and made visible before the replay, so the newest page draws onto an
  // empty layer.
  view.GetRenderer().ClearPage();
  view.GetRenderer().SetVisible(true);
  return OnViewedLayer([&] { return backlog.Open(&view); });
}

bool CBacklogHost::Scroll(bool up) {
  return OnViewedLayer([&] { return text_.BackLog().Scroll(up); });
}

void CBacklogHost::Close() {
  // `viewed_` is cleared only after this call, because OnViewedLayer reads it to select the layer.
  OnViewedLayer([&] { text_.BackLog().Close(); });
  viewed_.clear();
}

std::string CBacklogHost::DisplayLayer() {
  auto it = displayLayers_.find(text_.Layers().GetCurrentId());
  return it == displayLayers_.end() ? std::string() : it->second;
}

void CBacklogHost::Reset() {
  hidden_.clear();
  displayLayers_.clear();
  viewed_.clear();
  text_.BackLog().Clear();
  text_.writeBacklog = false;
  text_.backlogIncludeFont = false;
}

void CBacklogHost::Register() {
  std::weak_ptr<CBacklogHost> weak = shared_from_this();
  CTagTable& tags = script_.Tags();
  tags.Register("writebacklog", [weak](CMainScript&, const Block& tag, bool) {
    // A tag without "mode" turns writing off. Any mode other than "0" turns it on.
    if (auto self = weak.lock()) self->text_.writeBacklog = tag.Has("mode") && On(tag, "mode");
    return false;
  });
  tags.Register("backlog", [weak](CMainScript& s, const Block& tag, bool) {
    auto self = weak.lock();
    if (!self) return false;
    const std::string& allow = tag.Get("allow");
    // Values of "allow" other than "0" and "1" leave the setting as it was.
    if (allow == "0") s.BacklogEnabled() = false;
    if (allow == "1") s.BacklogEnabled() = true;
    if (tag.Has("includefont")) self->text_.backlogIncludeFont = On(tag, "includefont");
    if (tag.Has("messagelayer")) {
      s.BacklogLayer() = tag.Get("messagelayer");
      self->text_.Layers().Fetch(s.BacklogLayer());  // the current layer stays current
    }
    const std::string& current = self->text_.Layers().GetCurrentId();
    // The display layer is kept per current message layer. A backlog tag without "layer" removes
    // that layer's mapping.
    if (tag.Has("layer")) self->displayLayers_[current] = tag.Get("layer");
    else self->displayLayers_.erase(current);
    if (tag.Has("hide")) {
      auto names = SplitComma(tag.Get("hide"));
      // "hide" replaces the whole set with its comma-separated names; it does not add to it.
      self->hidden_ = std::set<std::string>(names.begin(), names.end());
    }
    if (tag.Has("clear") && On(tag, "clear")) self->text_.BackLog().Clear();
    return false;
  });

  // Replayed pages run their message tags in replay mode; their text goes through
  // the message output, so that an open ruby group collects it.
  CBackLog& backlog = text_.BackLog();
  backlog.SetTagRunner([weak](const Block& tag) {
    // Replayed tags run in replay mode. After the host is gone, replay skips tags and text
    // entirely.
    if (auto self = weak.lock()) self->script_.Execute(tag, true);
  });
  backlog.SetTextRunner([weak](const Block& text) {
    std::string rest;
    // Any text that WriteText hands back in `rest` is discarded.
    if (auto self = weak.lock()) self->text_.WriteText(text, true, rest);
  });

  using Attributes = CVarTag::Attributes;
  CVarTag& var = script_.VarTag();
  var.Register("get_backlog_size", [weak](const Attributes&, const std::string& name, CVarTag::Context& c) {
    if (auto self = weak.lock()) c.variables.SetInt(name, static_cast<int>(self->text_.BackLog().GetSize()));
  });
  var.Register("get_backlog_tags", [weak](const Attributes& a, const std::string& name, CVarTag::Context& c) {
    auto self = weak.lock();
    if (!self) return;
    const CBackLog& backlog = self->text_.BackLog();
    const int page = DecimalPrefix(CVarTag::Text(a, "page", "0"));
    // A negative or out-of-range page leaves the variable untouched.
    if (page < 0 || static_cast<std::size_t>(page) >= backlog.GetSize()) return;
    const auto index = static_cast<std::size_t>(page);
    // With "allfont", the page's stored font stack is written along with its tags.
    WriteTagArray(c.variables, name, CVarTag::Flag(a, "allfont") ? &backlog.GetFontStack(index) : nullptr,
                  backlog.GetTags(index));
  });
}

std::shared_ptr<CBacklogHost> RegisterBacklogTags(CMainScript& script, CTextSystem& text) {
  // The host is made with make_shared first, because Register calls shared_from_this.
  auto host = std::make_shared<CBacklogHost>(script, text);
  host->Register();
  return host;
}

}  // namespace virelle
