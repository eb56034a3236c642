#include "text/CTextSystem.h"

#include "graphics/CMatrix2D.h"
#include "interpreter/CMainScript.h"

namespace virelle {
namespace {

// Draws a layer of the tree in place of the click-wait glyph attached to the text;
// the layer itself stays hidden in the tree and is shown only for this pass.
class CGlyphProxy : public CDisplayObject {
 public:
  explicit CGlyphProxy(std::shared_ptr<IDisplayObject> node) : node_(std::move(node)) {}
  int GetWidth() const override { return node_->GetWidth(); }
  int GetHeight() const override { return node_->GetHeight(); }

 protected:
  void OnUpdate(const CMatrix2D& world, float alpha, int /*flags*/) override { Pass(world, alpha, false); }
  void OnRender(const CMatrix2D& world, float alpha, int /*flags*/) override { Pass(world, alpha, true); }

 private:
  void Pass(const CMatrix2D& world, float alpha, bool render) {
    node_->SetVisible(true);
    if (render) node_->Render(world, alpha);
    else node_->Update(world, alpha);
    node_->SetVisible(false);
  }

  std::shared_ptr<IDisplayObject> node_;
};

}  // namespace

CTextSystem::CTextSystem(CMainScript& script, CGraphicsContext& context, std::shared_ptr<CFileFactory> files)
    : script_(script), context_(context), files_(std::move(files)) {
  NewRegistry();
}

CTextSystem::~CTextSystem() = default;

std::shared_ptr<CLinkableTextRenderer> CTextSystem::MakeRenderer() {
  // Font sources in their fixed order: game font files, .rft files, installed fonts.
  std::shared_ptr<IGraphicLoader> loader = context_.loaders;
  auto fonts = std::make_shared<CFontRenderer>(context_.surfaceFactory, files_, loader);
  return std::make_shared<CLinkableTextRenderer>(fonts, context_.layerFactory, context_.surfaceFactory,
                                                 script_.Charset());
}

void CTextSystem::NewRegistry() {
  // The layered renderers leave the tree with their registry.
  if (layers_ && context_.root)
    for (const auto& [id, layer] : layers_->Layers())
      if (layer->layered) PlaceInTree(id, *layer, false);
  layers_ = std::make_unique<CMessageLayers>([this] { return MakeRenderer(); }, script_.Charset());
}

CMessageLayer& CTextSystem::CurrentLayer() { return layers_->Fetch(layers_->GetCurrentId()); }

void CTextSystem::Record(const CScriptBlock& tag, bool replay) {
  if (replay) return;
  CurrentLayer().MessageTags().push_back(std::make_shared<CScriptBlock>(tag));
}

// ---------------------------------------------------------------- text output

IMessageOutput::WriteResult CTextSystem::WriteText(const CScriptBlock& block, bool replay, std::string& rest) {
  const std::string& text = block.name;
  if (ruby_.open) {
    ruby_.base += text;
    Record(block, replay);
    return kWritten;
  }
  CMessageLayer& layer = CurrentLayer();
  CLinkableTextRenderer& renderer = layer.GetRenderer();
  const bool emptyPage = renderer.GetCharCount() == 0 && renderer.GetCurrentLine() == 0 &&
                         renderer.GetCurrentLineBlockCount() == 0;
  std::size_t failedAt = 0;
  const int result = renderer.AddText(text, &failedAt);
  // While skipping no "in" steps run at the waits: the characters count as shown,
  // so that the first wait after the skip animates only what comes after it.
  if (script_.IsSkipping()) renderer.ApplyShowTweens({}, true);
  if (result >= 0) {
    Record(block, replay);
    return kWritten;
  }
  if (failedAt > text.size()) failedAt = text.size();
  if (failedAt > 0) {
    CScriptBlock shown = block;
    shown.name = text.substr(0, failedAt);
    Record(shown, replay);
  }
  // A unit that does not fit an empty page would overflow every new page again:
  // it is dropped like a unit wider than a line.
  if (result == -2 && !(emptyPage && failedAt == 0)) {
    rest = text.substr(failedAt);
    return kOverflow;
  }
  rest = failedAt < text.size() ? text.substr(failedAt, TextUnitLength(text, failedAt, renderer.GetEncoding()))
                                : std::string();
  return kTooLong;
}

bool CTextSystem::IsDisplayFinished() {
  CMessageLayer* layer = layers_->Current();
  return !layer || layer->GetRenderer().IsShowDone();
}

void CTextSystem::CompleteDisplay() {
  if (CMessageLayer* layer = layers_->Current()) layer->GetRenderer().FinishShowTweens();
}

bool CTextSystem::AreEffectsFinished() {
  CMessageLayer* layer = layers_->Current();
  return !layer || (layer->GetRenderer().IsShowDone() && layer->GetRenderer().IsHideDone());
}

void CTextSystem::StartSceneIn() {
  if (CMessageLayer* layer = layers_->Current())
    layer->GetRenderer().ApplyShowTweens(layer->GetSteps(STEPS_IN), true);
}

// ---------------------------------------------------------------- click-wait glyph

void CTextSystem::ShowClickGlyph(bool page) {
  RemoveClickGlyph();
  CMessageLayer* layer = layers_->Current();
  if (!layer) return;
  glyphShown_ = true;
  const CGlyphInfo& info = layer->GetGlyphInfo();
  if (!(page ? info.pageUsesLayer : info.lineUsesLayer) || !context_.root) return;
  const std::string& path = page ? info.pageLayer : info.lineLayer;
  std::shared_ptr<IDisplayObject> node = context_.root->Find(path);
  if (!node) return;
  glyphPath_ = path;
  if (!info.homing) {
    node->SetLeft(page ? info.pageX : info.lineX);
    node->SetTop(page ? info.pageY : info.lineY);
    node->SetVisible(true);
    return;
  }
  // A homing glyph stays hidden in the tree and is drawn by the text, after its
  // last character.
  node->SetVisible(false);
  glyphLayer_ = layer;
  layer->GetRenderer().AttachGlyph(std::make_shared<CGlyphProxy>(node));
}

void CTextSystem::RemoveClickGlyph() {
  if (!glyphShown_) return;
  glyphShown_ = false;
  if (glyphLayer_) {
    bool registered = false;
    for (const auto& [id, layer] : layers_->Layers()) registered = registered || layer.get() == glyphLayer_;
    if (registered) glyphLayer_->GetRenderer().AttachGlyph(nullptr);
    glyphLayer_ = nullptr;
  } else if (context_.root && !glyphPath_.empty()) {
    if (auto node = context_.root->Find(glyphPath_)) node->SetVisible(false);
  }
  glyphPath_.clear();
}

// ---------------------------------------------------------------- hiding

void CTextSystem::Hide() {
  CMessageLayer* layer = layers_->Current();
  if (!layer) return;
  hidden_ = true;
  layer->GetRenderer().FinishShowTweens();
  layer->GetRenderer().SetVisible(false);
}

void CTextSystem::Show() {
  CMessageLayer* layer = layers_->Current();
  if (!layer || !hidden_) return;
  hidden_ = false;
  CLinkableTextRenderer& renderer = layer->GetRenderer();
  renderer.SetVisible(true);
  renderer.FinishShowTweensAndRelayout();
  renderer.ApplyShowTweens(layer->GetSteps(STEPS_SHOW), false);
}

void CTextSystem::ShowAutomodeIndicator(bool on) {
  const std::string& name = script_.AutomodeIndicator();
  if (name.empty() || !context_.root) return;
  if (auto node = context_.root->Find(name)) node->SetVisible(on);
}

void CTextSystem::Reset() {
  RemoveClickGlyph();
  glyphLayer_ = nullptr;
  glyphPath_.clear();
  ruby_ = RubyGroup{};
  hidden_ = false;
  NewRegistry();
}

// ---------------------------------------------------------------- scene passes

void CTextSystem::UpdateLayers(const CMatrix2D& base) {
  for (const auto& [id, layer] : layers_->Layers())
    if (!layer->layered) layer->GetRenderer().Update(base, 255.0f);
}

void CTextSystem::RenderLayers(const CMatrix2D& base) {
  for (const auto& [id, layer] : layers_->Layers())
    if (!layer->layered) layer->GetRenderer().Render(base, 255.0f);
}

bool CTextSystem::HasLayersToDraw() const {
  for (const auto& [id, layer] : layers_->Layers())
    if (!layer->layered) return true;
  return false;
}

void CTextSystem::UpdateLinks() {
  std::vector<std::shared_ptr<CLinkableTextRenderer>> renderers;
  for (const auto& [id, layer] : layers_->Layers()) renderers.push_back(layer->GetRendererPtr());
  // A handler may change the registry (a jump to a reset): the renderers are kept alive.
  for (auto& renderer : renderers) renderer->UpdateLinks();
}

// ---------------------------------------------------------------- registration

std::shared_ptr<CTextSystem> RegisterTextTags(CMainScript& script, CGraphicsContext& context,
                                              std::shared_ptr<CFileFactory> files) {
  auto system = std::make_shared<CTextSystem>(script, context, std::move(files));
  system->Register();
  std::weak_ptr<CTextSystem> weak = system;
  context.findMessageLayer = [weak](const std::string& name) -> IDisplayObject* {
    auto self = weak.lock();
    CMessageLayer* layer = self ? self->FindLayer(name) : nullptr;
    return layer ? &layer->GetRenderer() : nullptr;
  };
  return system;
}

}  // namespace virelle
