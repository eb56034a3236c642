// The message tags: line and page breaks, fonts, line-breaking rules, ruby, links,
// message-layer switching, the click-wait glyph and the scene tweens.
#include "interpreter/CMainScript.h"
#include "interpreter/InterpreterMessages.h"
#include "system/CIni.h"
#include "system/Charset.h"
#include "text/CTextSystem.h"
#include "text/TextMessages.h"
#include "variable/CKelVariables.h"

namespace virelle {
namespace {

using Block = CScriptBlock;

// The key only has to be present and not equal to "0". An empty value therefore counts as true.
bool Flag(const Block& tag, const std::string& key) { return tag.Has(key) && tag.Get(key) != "0"; }

// The characters of `text` in `encoding`, each as one string.
std::set<std::string> SplitCharacters(const std::string& text, int encoding) {
  // A set, so repeated characters collapse and their order is lost.
  std::set<std::string> out;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t n = CharLengthAt(text, pos, encoding);
    out.insert(text.substr(pos, n));
    pos += n;
  }
  return out;
}

}  // namespace

void CTextSystem::LogTag(int level, const Block& tag, const std::string& text) {
  script_.LogAt(level, tag.line, "[" + tag.name + "] " + text);
}

// Each push_front goes ahead of the one before it, so the queue runs "@", then "rp", then the
// failed tag again. The click wait comes first, then the page clears, and the tag is retried on
// the new page.
void CTextSystem::QueueNewPage(const Block& again, const std::string& shown) {
  script_.LogAt(2, again.line, script_.Local(messages::kLayerOverflow) + "(" + shown + ")");
  script_.Variables().SetInt("s.overflowed", 1);
  auto& pending = script_.Caret().pending;
  pending.push_front(again);
  pending.emplace_front(Block::TYPE_TAG, again.line, "rp");
  pending.emplace_front(Block::TYPE_TAG, again.line, "@");
}

// ---------------------------------------------------------------- pages and fonts

bool CTextSystem::Rt(const Block& tag, bool replay) {
  CurrentLayer().GetRenderer().NewLine();
  Record(tag, replay);
  return false;
}

bool CTextSystem::Rp(const Block& tag, bool replay) {
  CMessageLayer& layer = CurrentLayer();
  // While skipping, the page is cleared without the layer's out-tween list.
  if (script_.IsSkipping()) layer.GetRenderer().ClearPage();
  else layer.GetRenderer().ClearPage(layer.GetSteps(STEPS_OUT));
  // A replay stops here, so it neither writes a second backlog entry nor clears the page's tags.
  if (replay) return false;
  // The tag's "backlog" attribute overrides the writeBacklog default. Any value other than "0"
  // turns it on.
  const bool backlog = tag.Has("backlog") ? tag.Get("backlog") != "0" : writeBacklog;
  if (backlog)
    // The stack in force when the page began: a "/font" of this page has already
    // popped the set it closes from the live stack.
    backlog_.AddEntry(layer.StartFontStack(), layer.MessageTags(), backlogIncludeFont,
                      script_.Variables().GetString("s.backlog.annotation"));
  // The tags are cleared only after the backlog entry has taken them.
  layer.MessageTags().clear();
  layer.BeginMessage();
  return false;
}

bool CTextSystem::Fontinit(const Block& tag, bool replay) {
  CurrentLayer().ResetFont(layers_->DefaultProperty());
  Record(tag, replay);
  return false;
}

bool CTextSystem::Font(const Block& tag, bool replay) {
  CMessageLayer& layer = CurrentLayer();
  // Starts from the current property, so attributes the tag leaves out keep their present values.
  CFontProperty p = layer.GetRenderer().GetProperty();
  p.LoadAttributes(tag.attributes);
  // Only stack="0" replaces the top font set. Every other value, or no attribute at all, pushes a
  // new set.
  const bool replaceTop = tag.Has("stack") && tag.Get("stack") == "0";
  layer.ApplyFont(p, replaceTop);
  Record(tag, replay);
  return false;
}

bool CTextSystem::EndFont(const Block& tag, bool replay) {
  // A true result from PopFont is logged as an unmatched "/font". The tag is then not recorded.
  if (CurrentLayer().PopFont()) {
    LogTag(3, tag, script_.Local(messages::kFontUnmatched));
    return false;
  }
  Record(tag, replay);
  return false;
}

bool CTextSystem::Prohibit(const Block& tag, bool replay) {
  CMessageLayer& layer = CurrentLayer();
  CLinkableTextRenderer& renderer = layer.GetRenderer();
  // The "head" and "foot" characters are split one by one in the renderer's encoding.
  renderer.SetProhibitRules(SplitCharacters(tag.Get("head"), renderer.GetEncoding()),
                            SplitCharacters(tag.Get("foot"), renderer.GetEncoding()));
  // A copy of the tag is kept as the layer's current rule.
  layer.CurrentProhibit() = std::make_shared<Block>(tag);
  Record(tag, replay);
  return false;
}

// ---------------------------------------------------------------- ruby

bool CTextSystem::Ruby(const Block& tag, bool replay) {
  // A nested "ruby" is logged and ignored, and it is not recorded.
  if (ruby_.open) {
    LogTag(1, tag, script_.Local(messages::kRubyNested));
    return false;
  }
  // The group opens with an empty base and takes its reading from the tag's "text".
  ruby_ = RubyGroup{true, std::string(), tag.Get("text")};
  Record(tag, replay);
  return false;
}

bool CTextSystem::EndRuby(const Block& tag, bool replay) {
  if (!ruby_.open) {
    LogTag(1, tag, script_.Local(messages::kRubyUnmatched));
    return false;
  }
  ruby_.open = false;
  CLinkableTextRenderer& renderer = CurrentLayer().GetRenderer();
  // True when nothing is on the page yet. A new page cannot help then, so a -2 result falls
  // through to the error below.
  const bool emptyPage = renderer.GetCharCount() == 0 && renderer.GetCurrentLine() == 0 &&
                         renderer.GetCurrentLineBlockCount() == 0;
  // From AddUnit, -1 means wider than the layer and -2 means the page height is full.
  const int result = renderer.AddUnit(ruby_.base, ruby_.text);
  if (result == -2 && !emptyPage) {
    // The group goes onto the next page: it stays open for the "/ruby" run again there.
    ruby_.open = true;
    QueueNewPage(tag, ruby_.base);
    return false;
  }
  // A -1 result, or -2 on an empty page, is logged and the group is dropped. `open` is already
  // false at this point.
  if (result < 0) {
    script_.LogAt(2, tag.line, script_.Local(messages::kBlockTooLong) + "(" + ruby_.base + ")");
    return false;
  }
  Record(tag, replay);
  return false;
}

// ---------------------------------------------------------------- links

bool CTextSystem::Link(const Block& tag, bool replay) {
  // The handler carries a copy of the tag. When it has no "file", the current script file is
  // added, so the link's event runs in the file where the link was opened.
  Block handler = tag;
  if (!handler.Has("file")) handler.attributes["file"] = script_.Caret().file;
  CMainScript* script = &script_;
  CurrentLayer().GetRenderer().OpenLink([script, handler] { script->LayerEvent(0, true, handler); });
  Record(tag, replay);
  return false;
}

// ---------------------------------------------------------------- message layers

void CTextSystem::PlaceInTree(const std::string& id, CMessageLayer& layer, bool layered) {
  // When the flag already matches, or there is no root, only the flag is stored. Without a root it
  // is stored as false.
  if (layer.layered == layered || !context_.root) {
    layer.layered = layered && context_.root;
    return;
  }
  if (layered) {
    // Wraps the layer's renderer in a CKelLayer under `id`, which replaces any child already
    // there.
    std::shared_ptr<IDisplayObject> renderer = layer.GetRendererPtr();
    context_.root->SetChild(id, std::make_shared<CKelLayer>(renderer));
  } else if (auto node = context_.root->Find(id)) {
    // The node is removed only if it still shows this layer's renderer. Something else placed
    // under the same id is left alone.
    if (node->GetFrontPage().get() == &layer.GetRenderer()) context_.root->SetChild(id, nullptr);
  }
  layer.layered = layered;
}

// Keeps three records of the current layer in step: the layer list, the script, and the
// s.current_message_layer variable.
void CTextSystem::SetCurrent(const std::string& id, const Block& tag) {
  layers_->SetCurrentId(id);
  script_.CurrentMessageLayer() = id;
  script_.Variables().SetString("s.current_message_layer", id);
  LogTag(3, tag, script_.Local(messages::kLayerChangedHead) + id + script_.Local(messages::kLayerChangedTail));
}

bool CTextSystem::Chgmsg(const Block& tag) {
  // The previous id is pushed unless stack="0", so that "/chgmsg" can return to it.
  if (!(tag.Has("stack") && tag.Get("stack") == "0")) layers_->IdStack().push_back(layers_->GetCurrentId());
  // Without an id, the layer list supplies an automatic one.
  const std::string id = tag.Has("id") ? tag.Get("id") : layers_->NextAutomaticId();
  CMessageLayer& layer = layers_->Fetch(id);
  if (tag.Has("layered")) PlaceInTree(id, layer, tag.Get("layered") != "0");
  SetCurrent(id, tag);
  return false;
}

bool CTextSystem::EndChgmsg(const Block& tag) {
  auto& stack = layers_->IdStack();
  if (stack.empty()) {
    LogTag(3, tag,
           script_.Local(messages::kChgmsgUnmatchedHead) + layers_->GetCurrentId() +
               script_.Local(messages::kChgmsgUnmatchedTail));
    return false;
  }
  // Returns to the most recently pushed id.
  const std::string id = stack.back();
  stack.pop_back();
  SetCurrent(id, tag);
  return false;
}

bool CTextSystem::Glyph(const Block& tag) {
  CGlyphInfo& g = CurrentLayer().GetGlyphInfo();
  // Each position is the decimal prefix of its attribute's value.
  auto number = [&tag](const char* key) { return DecimalPrefix(tag.Get(key)); };
  g.lineUsesLayer = tag.Has("layer");
  g.lineLayer = tag.Get("layer");
  g.lineX = number("left");
  g.lineY = number("top");
  // With "rplayer", the page-wait glyph gets its own layer and position. Otherwise it copies the
  // line-wait settings.
  if (tag.Has("rplayer")) {
    g.pageUsesLayer = true;
    g.pageLayer = tag.Get("rplayer");
    g.pageX = number("rpleft");
    g.pageY = number("rptop");
  } else {
    g.pageUsesLayer = g.lineUsesLayer;
    g.pageLayer = g.lineLayer;
    g.pageX = g.lineX;
    g.pageY = g.lineY;
  }
  g.homing = Flag(tag, "homing");
  // The glyph layers show only during click waits.
  if (context_.root && !glyphShown_) {
    for (const std::string* name : {&g.lineLayer, &g.pageLayer})
      if (!name->empty())
        if (auto node = context_.root->Find(*name)) node->SetVisible(false);
  }
  return false;
}

// ---------------------------------------------------------------- scene tweens

bool CTextSystem::Scene(const Block& tag, bool replay, int list) {
  CMessageLayer& layer = CurrentLayer();
  // Running show tweens are finished and the text is laid out again before the new list is
  // applied.
  layer.GetRenderer().FinishShowTweensAndRelayout();
  layer.GetRenderer().ApplyShowTweens(layer.GetSteps(list), false);
  Record(tag, replay);
  return false;
}

bool CTextSystem::Scetween(const Block& tag) {
  const std::string& mode = tag.Get("mode");
  const int list = StepListFromName(tag.Get("type"));
  // An unknown "type", or a mode other than "init" or "add", is ignored without a log entry.
  if (list < 0 || (mode != "init" && mode != "add")) return false;
  CMessageLayer::Steps& steps = CurrentLayer().GetSteps(list);
  if (mode == "init") {
    steps.clear();
    return false;
  }
  CTextRenderer::CTweenInfo step;
  // MakeTweenStep reports failure with true, so a step is appended only when it succeeds.
  if (!MakeTweenStep(tag.attributes, list, step)) steps.push_back(step);
  return false;
}

// ---------------------------------------------------------------- registration

void CTextSystem::Register() {
  auto self = shared_from_this();
  CTagTable& tags = script_.Tags();
  // Each handler holds a shared pointer to this system, so the tag table keeps it alive. The query
  // handlers hold only weak ones.
  auto reg = [&tags, self](const char* name, bool (CTextSystem::*handler)(const Block&, bool)) {
    tags.Register(name, [self, handler](CMainScript&, const Block& t, bool r) { return ((*self).*handler)(t, r); });
  };
  reg("rt", &CTextSystem::Rt);
  reg("rp", &CTextSystem::Rp);
  reg("fontinit", &CTextSystem::Fontinit);
  reg("font", &CTextSystem::Font);
  reg("/font", &CTextSystem::EndFont);
  reg("prohibit", &CTextSystem::Prohibit);
  reg("ruby", &CTextSystem::Ruby);
  reg("/ruby", &CTextSystem::EndRuby);
  reg("link", &CTextSystem::Link);
  // Changes only the default property and is not recorded.
  tags.Register("fontdefault", [self](CMainScript&, const Block& t, bool) {
    self->layers_->DefaultProperty().LoadAttributes(t.attributes);
    return false;
  });
  tags.Register("/link", [self](CMainScript&, const Block& t, bool r) {
    self->CurrentLayer().GetRenderer().CloseLink();
    self->Record(t, r);
    return false;
  });
  // "linkreset" and "linkenable" share the same handler.
  for (const char* name : {"linkreset", "linkenable"})
    tags.Register(name, [self](CMainScript&, const Block&, bool) {
      self->CurrentLayer().GetRenderer().EnableLinks();
      return false;
    });
  tags.Register("linkdisable", [self](CMainScript&, const Block&, bool) {
    self->CurrentLayer().GetRenderer().DisableLinks();
    return false;
  });
  tags.Register("chgmsg", [self](CMainScript&, const Block& t, bool) { return self->Chgmsg(t); });
  tags.Register("/chgmsg", [self](CMainScript&, const Block& t, bool) { return self->EndChgmsg(t); });
  tags.Register("glyph", [self](CMainScript&, const Block& t, bool) { return self->Glyph(t); });
  tags.Register("scein", [self](CMainScript&, const Block& t, bool r) { return self->Scene(t, r, STEPS_SHOW); });
  tags.Register("sceout", [self](CMainScript&, const Block& t, bool r) { return self->Scene(t, r, STEPS_HIDE); });
  tags.Register("scetween", [self](CMainScript&, const Block& t, bool) { return self->Scetween(t); });
  // Register uses shared_from_this, so this object must already be owned by a std::shared_ptr when
  // it is called.
  RegisterQueries();
}

}  // namespace virelle
