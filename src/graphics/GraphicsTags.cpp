/*
 * Turns the script's layer, tween, transition and screenshot tags into changes to the display tree
 * held in the graphics context, and answers the var tag's display queries. Each handler records
 * its effect in the tag history unless it runs as a replay, so replaying the history can rebuild
 * the tree. Handlers return true only after putting the script into a wait state, and end
 * callbacks of transitions and synchronous tweens resume it later. Images of deleted layers go
 * back to the surface manager. The object must be owned by a shared pointer before Register,
 * because every registered callback holds it.
 */
#include "graphics/GraphicsTags.h"

#include <cstdio>

#include "graphics/CAnimationLayer.h"
#include "graphics/CTagHistory.h"
#include "graphics/CTransition.h"
#include "graphics/DisplayAttributes.h"
#include "graphics/Easing.h"
#include "graphics/GraphicsMessages.h"
#include "graphics/Tween.h"
#include "interpreter/CMainScript.h"
#include "variable/CKelVariables.h"

namespace virelle {
namespace {

using Block = CScriptBlock;
using NodePtr = std::shared_ptr<CKelLayer>;

// The attribute a click-wait flip marker carries, so that it is queued once.

bool Flag(const Block& tag, const std::string& key) { return tag.Has(key) && tag.Get(key) != "0"; }
// The fallback applies only when the key is absent; a present value always goes through
// ParseDecimalPrefix.
int Number(const Block& tag, const std::string& key, int fallback = 0) {
  return tag.Has(key) ? ParseDecimalPrefix(tag.Get(key)) : fallback;
}

// Serves both as the tag handlers and as the interpreter's display host; tweenSet_ and
// tweenSetIds_ carry an open tweenset from its opening tag to its closing one.
class CGraphicsTags : public IDisplayHost, public std::enable_shared_from_this<CGraphicsTags> {
 public:
  CGraphicsTags(CMainScript& script, CGraphicsContext& context) : script_(script), context_(context) {}

  void Register();

  // IDisplayHost
  void SetRootEnabled(bool enabled) override {
    // The root may not exist yet, and then the call is skipped.
    if (context_.root) context_.root->SetEnabled(enabled);
  }
  void FadeLayers(const std::set<std::string>& names, bool in, int msec) override;
  void FinishTransitions() override { context_.transition->Finish(false); }
  void StartResetFade(int msec) override;
  // Starts from an empty tree and forgets the recorded tags and UI objects, so nothing old is
  // replayed onto the new root.
  void Rebuild() override {
    context_.root = std::make_shared<CKelLayer>();
    context_.history->Clear();
    context_.uiObjects.clear();
  }
  void ToggleFullscreen() override {}
  void Flip() override { context_.transition->FlipAll(); }

 private:
  // "id" resolution shared by the tags: a node of the tree, or the root for "!".
  NodePtr FindNode(const std::string& id) const {
    // "!" names the root itself. Any other id is searched in the tree, and a found object that is
    // not a CKelLayer yields null.
    if (id == "!") return context_.root;
    return std::dynamic_pointer_cast<CKelLayer>(context_.root->Find(id));
  }
  IDisplayObject* FindMessageLayer(const std::string& id) const {
    // Message layers are addressed as "~name"; the part after the tilde goes to the context's
    // lookup, which may be unset.
    if (id.empty() || id[0] != '~' || !context_.findMessageLayer) return nullptr;
    return context_.findMessageLayer(id.substr(1));
  }
  void LogTag(int level, const Block& tag, const std::string& key, std::string_view message) {
    // Logged text looks like [lyc file="bg.png"] followed by the message in the game's character
    // set.
    script_.LogAt(level, tag.line, "[" + tag.name + " " + key + "=\"" + tag.Get(key) + "\"] " + script_.Local(message));
  }

  bool Lyc(const Block& tag, bool replay);
  void Delete(const Block& tag, bool replay);
  bool Lyprop(const Block& tag, bool replay);
  bool Lyedit(const Block& tag, bool replay);
  bool Lytween(const Block& tag, bool replay);
  bool EndTweenSet();
  bool Lytweendel(const Block& tag, bool replay);
  bool Trans(const Block& tag);
  bool Savess(const Block& tag);
  void CacheReports();
  void RegisterQueries();

  CMainScript& script_;
  CGraphicsContext& context_;
  std::unique_ptr<CTweenQueue> tweenSet_;
  std::vector<std::string> tweenSetIds_;
};

// ---------------------------------------------------------------- layer tags

bool CGraphicsTags::Lyc(const Block& tag, bool replay) {
  const std::string& id = tag.Get("id");
  CSurfaceManager& surfaces = *context_.surfaces;
  std::shared_ptr<ISurface> image = surfaces.Load(tag.Get("file"));
  if (!image) {
    LogTag(1, tag, "file", messages::kFileNotFound);
    return false;
  }
  std::shared_ptr<ISurface> mask;
  if (tag.Has("mask")) {
    mask = surfaces.Load(tag.Get("mask"));
    if (!mask) {
      LogTag(1, tag, "mask", messages::kFileNotFound);
      // The image that was already loaded is handed back, so a failed mask does not leave it
      // counted as in use.
      surfaces.Release(image);
      return false;
    }
  }
  std::shared_ptr<ILayer> layer = context_.layerFactory->Create();
  layer->SetSurface(image);
  if (mask) layer->SetMask(mask);
  // The pivot is the image centre, rounded down: an image 101 pixels wide gets anchor 50.
  layer->SetAnchorX(image->GetWidth() / 2);
  layer->SetAnchorY(image->GetHeight() / 2);
  // Removes any node already at this id and releases its images. It runs before Replace, so the
  // history's Remove calls for the old paths happen before the new record is stored.
  Delete(tag, replay);
  context_.root->SetChild(id, std::make_shared<CKelLayer>(layer));
  // Live tags replace the id's whole record with this lyc; replays leave the history untouched.
  if (!replay) context_.history->Replace(id, tag);
  return false;
}

void CGraphicsTags::Delete(const Block& tag, bool replay) {
  const std::string& id = tag.Get("id");
  CKelLayer::NodeMap removed;
  // Gathers the nodes reached from id, keyed by path, before they are detached, so their images
  // can still be released.
  context_.root->Collect(id, removed);
  // Setting a null child drops the id from the root.
  context_.root->SetChild(id, nullptr);
  for (const auto& [path, node] : removed) {
    // Each removed path loses its history record, but only for live tags.
    if (!replay) context_.history->Remove(path);
    // The images of deleted layers are released to the cache.
    if (node->GetKind() == NODE_LAYER) {
      // Among plain layer nodes, only progressive layer sets give up their surfaces here.
      if (auto* layer = dynamic_cast<CProgressiveLayerSet*>(node.get())) {
        if (layer->GetSurface()) context_.surfaces->Release(layer->GetSurface());
        if (layer->GetMask()) context_.surfaces->Release(layer->GetMask());
      }
    } else if (auto animation = std::dynamic_pointer_cast<CAnimationLayer>(node->PeekBackPage())) {
      // So are the images of a flipbook's frames.
      for (const auto& [time, frame] : animation->GetFrames()) {
        // Frames that are not image layers hold no surfaces and are skipped.
        auto* layer = dynamic_cast<ILayer*>(frame.get());
        if (!layer) continue;
        if (layer->GetSurface()) context_.surfaces->Release(layer->GetSurface());
        if (layer->GetMask()) context_.surfaces->Release(layer->GetMask());
      }
    }
  }
  // The report is built only when logging is on, and CacheReports further requires level 3.
  if (script_.ScriptLog().Mode() != CScriptLog::kOff) CacheReports();
}

void CGraphicsTags::CacheReports() {
  if (!script_.ScriptLog().Accepts(3)) return;
  auto report = [this](const char* format, const CSurfaceManager::SurfaceMap& map) {
    std::size_t bytes = 0;
    std::string names;
    for (const auto& [name, surface] : map) {
      bytes += surface ? surface->GetByteSize() : 0;
      names += name + ", ";
    }
    char head[64];
    // Sizes are printed in mebibytes: 3145728 bytes prints as 3.000000MB, followed by every
    // surface name, each with a trailing comma.
    std::snprintf(head, sizeof head, format, double(bytes) / 1024.0 / 1024.0);
    script_.Log(3, head + names);
  };
  // In-use surfaces and cached surfaces are reported on separate lines.
  report("Active(%fMB): ", context_.surfaces->GetInUse());
  report("Cache (%fMB): ", context_.surfaces->GetCached());
}

bool CGraphicsTags::Lyprop(const Block& tag, bool replay) {
  const std::string& id = tag.Get("id");
  if (NodePtr node = FindNode(id)) {
    // Generic attributes go through ApplyAttributes; the three handled below are settings that
    // only layer nodes have.
    node->ApplyAttributes(tag.attributes);
    if (tag.Has("clickablethreshold")) node->SetClickableThreshold(Number(tag, "clickablethreshold"));
    if (tag.Has("draggable")) node->SetDraggable(Flag(tag, "draggable"));
    // "alpha" also becomes the restore opacity that FadeLayers fades back in to.
    if (tag.Has("alpha")) node->SetRestoreOpacity(Number(tag, "alpha"));
    if (!replay) context_.history->Merge(id, tag);
  } else if (IDisplayObject* message = FindMessageLayer(id)) {
    // Message layers take only the shared display attributes, not the node-only settings above.
    ApplyDisplayAttributes(*message, tag.attributes);
    if (!replay) context_.history->Merge(id, tag);
  } else {
    LogTag(2, tag, "id", messages::kLayerNotFound);
  }
  return false;
}

bool CGraphicsTags::Lyedit(const Block& tag, bool replay) {
  const std::string& id = tag.Get("id");
  NodePtr node = FindNode(id);
  if (!node) {
    LogTag(2, tag, "id", messages::kLayerNotFound);
    return false;
  }
  std::shared_ptr<ISurface> surface = node->GetSurface();
  if (!surface) {
    LogTag(2, tag, "id", messages::kNoSurface);
    return false;
  }
  // Rows are addressable only while the surface is locked, and every path after this reaches
  // Unlock.
  surface->Lock();
  const int bytes = surface->GetBytesPerPixel();
  // A null first row means the pixels cannot be addressed, which is the case kNotEditable reports.
  if (surface->GetHeight() > 0 && surface->GetLine(0) != nullptr) {
    // Only "negative" on 4-byte pixels changes anything. It inverts B, G and R and keeps byte 3,
    // so 200 becomes 55 and alpha stays.
    if (tag.Get("mode") == "negative" && bytes == 4) {
      for (int y = 0; y < surface->GetHeight(); ++y) {
        std::uint8_t* p = surface->GetLine(y);
        for (int x = 0; x < surface->GetWidth(); ++x, p += 4) {
          p[0] = std::uint8_t(255 - p[0]);
          p[1] = std::uint8_t(255 - p[1]);
          p[2] = std::uint8_t(255 - p[2]);
        }
      }
    }
    // The edit is recorded whenever the pixels were addressable, even if the mode changed nothing.
    if (!replay) context_.history->Append(id, tag);
  } else {
    LogTag(2, tag, "id", messages::kNotEditable);
  }
  surface->Unlock();
  return false;
}

// ---------------------------------------------------------------- tweens

bool CGraphicsTags::Lytween(const Block& tag, bool replay) {
  const std::string& id = tag.Get("id");
  NodePtr node = FindNode(id);
  IDisplayObject* target = node.get();
  // Message layers have no node, so their tweens are not attached to any node below.
  if (!target) target = FindMessageLayer(id);
  if (!target) {
    LogTag(2, tag, "id", messages::kLayerNotFound);
    return false;
  }
  const std::string& param = tag.Get("param");
  using Setter = void (IDisplayObject::*)(int);
  Setter setter = nullptr;
  bool percent = false;
  if (param == "left") setter = &IDisplayObject::SetLeft;
  else if (param == "top") setter = &IDisplayObject::SetTop;
  else if (param == "alpha") setter = &IDisplayObject::SetAlpha;
  else if (param == "xscale") setter = &IDisplayObject::SetXScale, percent = true;
  else if (param == "yscale") setter = &IDisplayObject::SetYScale, percent = true;
  else if (param == "rotate") setter = &IDisplayObject::SetRotate;
  // An unknown param ends the tag without a log message.
  if (!setter) return false;

  auto value = [&](const std::string& key) {
    const int v = Number(tag, key);
    // Scales are given in percent and stored in fixed point; get_layer_info converts them back
    // with value*100/65536.
    return percent ? PercentToFixed(v) : v;
  };
  const int from = value("from"), to = value("to");
  // The node (or message layer) stays alive as long as the tween may set it.
  std::shared_ptr<IDisplayObject> keep = node;
  auto apply = [keep, target, setter](int v) { (target->*setter)(v); };
  auto tween = std::make_unique<TTween<int>>(apply, from, to, Number(tag, "msec"), Number(tag, "delay"),
                                             EaseFromName(tag.Get("ease")));
  const bool hasRepeat = tag.Has("repeat");
  const int repeat = Number(tag, "repeat");
  // A repeat attribute, even "0", turns yoyo off.
  const int yoyo = hasRepeat ? 0 : Number(tag, "yoyo");
  tween->SetRepeat(repeat);
  tween->SetYoyo(yoyo);
  const bool sync = Flag(tag, "sync");
  const bool remove = Flag(tag, "delete");
  if (sync) {
    // Resumes only if the script is still in the timed wait set below and the caret waits for
    // nothing else.
    tween->SetOnEnd([this] {
      if (script_.State() == CMainScript::kTimedWait && !script_.Caret().IsWaitingForSomething()) script_.Resume();
    });
  } else if (remove) {
    // The tag is copied and this object is held weakly, because the callback runs after this
    // handler returns and the object may be gone by then.
    Block copy = tag;
    auto self = weak_from_this();
    tween->SetOnEnd([self, copy, replay] {
      if (auto tags = self.lock()) tags->Delete(copy, replay);
    });
  }
  // Inside a tweenset the tween is only queued and its start value is not applied yet; EndTweenSet
  // registers the queue later.
  if (tweenSet_) {
    tweenSet_->Push(std::move(tween));
    tweenSetIds_.push_back(id);
  } else {
    // Applying from at once shows the start value before the first update.
    apply(from);
    const int handle = CTweenRegistry::GetInstance().Register(std::move(tween));
    if (node) node->AddTween(handle);
  }
  if (!replay) {
    // Endless or self-deleting tweens are stored as the lytween tag itself, so a replay runs them
    // again. All others store only their end value, as an lyprop.
    if (repeat == -1 || yoyo == -1 || remove) {
      context_.history->Append(id, tag);
    } else {
      // With no repeat, an odd yoyo ends at from: yoyo 1 or 3 records from, while yoyo 0 or 2
      // records to.
      const bool atFrom = repeat == 0 && yoyo % 2 != 0;
      Block prop(Block::TYPE_TAG, tag.line, "lyprop", {{"id", id}, {param, tag.Get(atFrom ? "from" : "to")}});
      context_.history->Merge(id, prop);
    }
  }
  if (sync) {
    script_.SetState(CMainScript::kTimedWait);
    return true;
  }
  return false;
}

bool CGraphicsTags::EndTweenSet() {
  if (!tweenSet_) return false;
  // The whole queue gets one registry handle, which is attached to every node it animates; ids
  // that no longer resolve are skipped.
  const int handle = CTweenRegistry::GetInstance().Register(std::move(tweenSet_));
  tweenSet_.reset();
  for (const std::string& id : tweenSetIds_)
    if (NodePtr node = FindNode(id)) node->AddTween(handle);
  tweenSetIds_.clear();
  return false;
}

bool CGraphicsTags::Lytweendel(const Block& tag, bool replay) {
  const std::string& id = tag.Get("id");
  // Only tree nodes have their tweens finished here. The id's lytween records leave the history
  // even when no node is found.
  if (NodePtr node = FindNode(id)) node->FinishTweens();
  if (!replay) context_.history->RemoveNamed(id, "lytween");
  return false;
}

void CGraphicsTags::FadeLayers(const std::set<std::string>& names, bool in, int msec) {
  for (const std::string& name : names) {
    NodePtr node = FindNode(name);
    if (!node) continue;
    // Running tweens are ended first so they cannot overwrite the fade.
    node->FinishTweens();
    // Both directions start from the current alpha: fading in ends at the restore opacity from
    // lyprop's alpha, and fading out ends at 0.
    const int to = in ? node->GetRestoreOpacity() : 0;
    auto tween = std::make_unique<TTween<int>>([node](int v) { node->SetAlpha(v); }, node->GetAlpha(), to, msec);
    node->AddTween(CTweenRegistry::GetInstance().Register(std::move(tween)));
  }
}

void CGraphicsTags::StartResetFade(int msec) {
  NodePtr root = context_.root;
  auto tween = std::make_unique<TTween<int>>([root](int v) { root->SetAlpha(v); }, 0, 255, msec);
  // The script is resumed only if it is still in the cancellable wait; any other state is left
  // alone.
  tween->SetOnEnd([this] {
    if (script_.State() == CMainScript::kCancellableWait) script_.Resume();
  });
  // Alpha is set to 0 before registering, so no frame shows the old opacity.
  root->SetAlpha(0);
  root->AddTween(CTweenRegistry::GetInstance().Register(std::move(tween)));
}

// ---------------------------------------------------------------- transitions and screenshots

bool CGraphicsTags::Trans(const Block& tag) {
  CTransition& transition = *context_.transition;
  const int type = Number(tag, "type");
  const int time = Number(tag, "time");
  // Type 1 is a cross-fade and type 2 a rule transition using vague. Any other type flips at once
  // and does not wait.
  if (type == 1) {
    transition.StartCrossFade(time);
  } else if (type == 2) {
    switch (transition.StartRule(tag.Get("rule"), time, Number(tag, "vague"))) {
      case CTransition::kRuleNotLoaded:
        script_.LogAt(1, tag.line, script_.Local(messages::kRuleNotLoaded));
        return false;
      case CTransition::kRuleUnsuitable:
        script_.LogAt(1, tag.line, script_.Local(messages::kRuleUnsuitable));
        return false;
      default: break;
    }
  } else {
    transition.FlipAll();
    return false;
  }
  if (!transition.IsActive()) return false;  // ended at once
  // "input" 0 (and 2 outside skip mode) waits for the end alone; otherwise a click
  // or skip mode ends the transition early.
  const int input = tag.Has("input") ? Number(tag, "input") : 1;
  // The default input 1 waits cancellably. Input 2 waits for the end alone, except while skipping,
  // when it becomes cancellable.
  const bool endOnly = input == 0 || (input == 2 && !script_.IsSkipping());
  script_.SetState(endOnly ? CMainScript::kTimedWait : CMainScript::kCancellableWait);
  return true;
}

bool CGraphicsTags::Savess(const Block& tag) {
  // A missing width or height falls back to the screen size.
  const int width = tag.Has("width") ? Number(tag, "width") : context_.screenWidth;
  const int height = tag.Has("height") ? Number(tag, "height") : context_.screenHeight;
  context_.transition->SaveScreenshot(tag.Get("file"), width, height);
  return false;
}

// ---------------------------------------------------------------- registration

void CGraphicsTags::Register() {
  // Each handler holds this shared pointer, so the object lives as long as the tag table keeps the
  // handlers.
  auto self = shared_from_this();
  CTagTable& tags = script_.Tags();
  tags.Register("lyc", [self](CMainScript&, const Block& t, bool r) { return self->Lyc(t, r); });
  tags.Register("lydel", [self](CMainScript&, const Block& t, bool r) {
    self->Delete(t, r);
    return false;
  });
  tags.Register("lyprop", [self](CMainScript&, const Block& t, bool r) { return self->Lyprop(t, r); });
  tags.Register("lyedit", [self](CMainScript&, const Block& t, bool r) { return self->Lyedit(t, r); });
  tags.Register("lytween", [self](CMainScript&, const Block& t, bool r) { return self->Lytween(t, r); });
  tags.Register("tweenset", [self](CMainScript&, const Block&, bool) {
    // A second tweenset before /tweenset keeps the open queue, so all its tweens still land in one
    // set.
    if (!self->tweenSet_) self->tweenSet_ = std::make_unique<CTweenQueue>();
    return false;
  });
  tags.Register("/tweenset", [self](CMainScript&, const Block&, bool) { return self->EndTweenSet(); });
  tags.Register("lytweendel", [self](CMainScript&, const Block& t, bool r) { return self->Lytweendel(t, r); });
  tags.Register("flip", [self](CMainScript&, const Block&, bool) {
    self->context_.transition->FlipAll();
    return false;
  });
  tags.Register("trans", [self](CMainScript&, const Block& t, bool) { return self->Trans(t); });
  tags.Register("takess", [self](CMainScript&, const Block&, bool) {
    self->context_.transition->TakeScreenshot();
    return false;
  });
  tags.Register("savess", [self](CMainScript&, const Block& t, bool) { return self->Savess(t); });

  // Every transition ends by resuming the wait its tag entered.
  CMainScript* script = &script_;
  // Only the two wait states that Trans and sync tweens enter are resumed; the script is captured
  // as a raw pointer.
  context_.transition->SetOnEnd([script] {
    const int state = script->State();
    if (state == CMainScript::kCancellableWait || state == CMainScript::kTimedWait) script->Resume();
  });
  RegisterQueries();
}

// ---------------------------------------------------------------- var queries

void CGraphicsTags::RegisterQueries() {
  using Attributes = CVarTag::Attributes;
  // Captured as a raw pointer, so each query reads the context's current values when it runs.
  CGraphicsContext* context = &context_;
  CVarTag& var = script_.VarTag();
  var.Register("screen_width", [context](const Attributes&, const std::string& name, CVarTag::Context& c) {
    c.variables.SetInt(name, context->screenWidth);
  });
  var.Register("screen_height", [context](const Attributes&, const std::string& name, CVarTag::Context& c) {
    c.variables.SetInt(name, context->screenHeight);
  });
  var.Register("fullscreen", [context](const Attributes&, const std::string& name, CVarTag::Context& c) {
    // Without an isFullscreen callback the answer is 0.
    c.variables.SetInt(name, context->isFullscreen && context->isFullscreen() ? 1 : 0);
  });
  var.Register("get_layer_info", [context](const Attributes& a, const std::string& name, CVarTag::Context& c) {
    auto put = [&c](const std::string& prefix, const IDisplayObject& o) {
      c.variables.SetInt(prefix + ".left", o.GetLeft());
      c.variables.SetInt(prefix + ".top", o.GetTop());
      c.variables.SetInt(prefix + ".width", o.GetWidth());
      c.variables.SetInt(prefix + ".height", o.GetHeight());
      c.variables.SetInt(prefix + ".alpha", o.GetAlpha());
      // Converts the fixed-point scale to percent, so 32768 reports 50; the 64-bit product keeps
      // large scales from overflowing.
      c.variables.SetInt(prefix + ".xscale", int(std::int64_t(o.GetXScale()) * 100 / 65536));
      c.variables.SetInt(prefix + ".yscale", int(std::int64_t(o.GetYScale()) * 100 / 65536));
      c.variables.SetInt(prefix + ".rotate", o.GetRotate());
      c.variables.SetInt(prefix + ".layermode", o.GetLayerMode());
      c.variables.SetInt(prefix + ".visible", o.GetVisible() ? 1 : 0);
    };
    // Without a root nothing is set, not even the size.
    if (!context->root) return;
    // With an id, only that object's fields are set, under the plain name, as in info.left; an
    // unknown id sets nothing.
    if (auto id = a.find("id"); id != a.end()) {
      if (auto node = context->root->Find(id->second)) put(name, *node);
      return;
    }
    CKelLayer::NodeMap all;
    // An empty id collects the nodes of the tree together with their paths.
    context->root->Collect(std::string(), all);
    const bool map = CVarTag::Text(a, "style") == "map";
    c.variables.SetInt(name + ".size", int(all.size()));
    int k = 0;
    for (const auto& [path, node] : all) {
      // Entries are numbered in map order, as in info.0.left. With style=map they are keyed by
      // path, as in info.bg.left, and each entry also gets .id.
      const std::string prefix = name + "." + (map ? path : std::to_string(k++));
      c.variables.SetString(prefix + ".id", path);
      put(prefix, *node);
    }
  });
}

}  // namespace

std::shared_ptr<IDisplayHost> RegisterGraphicsTags(CMainScript& script, CGraphicsContext& context) {
  // If either member is missing, both are replaced with new ones.
  if (!context.transition || !context.history) InitGraphicsContext(context);
  auto tags = std::make_shared<CGraphicsTags>(script, context);
  // Register calls shared_from_this, so it can run only after make_shared owns the object.
  tags->Register();
  return tags;
}


}  // namespace virelle
