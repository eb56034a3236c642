/*
 * Gives linked characters a highlight sprite and groups them into links. While a link is open,
 * CreateChar adds a white surface as high as the character's line, and AddBlock appends the
 * block's base and ruby characters to the newest link. On each render pass, Children runs
 * UpdateLinks, which turns the flags set by the highlight's click and roll handlers into a pulse
 * or a click. A click disables every link before its handler runs, and ClearPage disables and
 * drops all links.
 */
#include "text/CLinkableTextRenderer.h"

#include "graphics/Tween.h"

namespace virelle {
namespace {

constexpr int kHighlightAlpha = 128;
constexpr int kHighlightMsec = 500;

// Handle 0 means no tween, and a registered tween of another type also gives null.
TTween<int>* FindIntTween(int handle) {
  return handle ? dynamic_cast<TTween<int>*>(CTweenRegistry::GetInstance().Find(handle)) : nullptr;
}

}  // namespace

CLinkableTextRenderer::CLinkableOneChar::~CLinkableOneChar() {
  if (ITween* t = FindIntTween(highlightTween)) t->Stop();
}

void CLinkableTextRenderer::CLinkableOneChar::Enable() {
  if (!highlight) return;
  // The handlers hold the character weakly: a cleared page drops it while the
  // layer events may still name the sprite.
  std::weak_ptr<CLinkableOneChar> weak = self;
  highlight->SetOnClick([weak] { if (auto c = weak.lock()) c->OnClick(); });
  highlight->SetOnRollover([weak] { if (auto c = weak.lock()) c->OnRollOver(); });
  highlight->SetOnRollout([weak] { if (auto c = weak.lock()) c->OnRollOut(); });
}

void CLinkableTextRenderer::CLinkableOneChar::Disable() {
  clicked = hovered = false;
  if (ITween* t = FindIntTween(highlightTween)) t->Stop();
  highlightTween = 0;
  if (!highlight) return;
  highlight->SetAlpha(0);
  highlight->ClearOnClick();
  highlight->ClearOnRollover();
  highlight->ClearOnRollout();
}

void CLinkableTextRenderer::CLinkableOneChar::StartHighlight() {
  if (!highlight) return;
  if (ITween* t = FindIntTween(highlightTween)) t->Stop();
  // The tween holds the highlight weakly, so it never keeps a dropped sprite alive and stops
  // writing alpha once the sprite is gone.
  std::weak_ptr<ILayer> weak = highlight;
  auto tween = std::make_unique<TTween<int>>(
      [weak](int v) {
        if (auto h = weak.lock()) h->SetAlpha(v);
      },
      0, kHighlightAlpha, kHighlightMsec, 0, 0);
  // -1 keeps the pulse going back and forth until StopHighlight.
  tween->SetYoyo(-1);
  highlightTween = CTweenRegistry::GetInstance().Register(std::move(tween));
}

void CLinkableTextRenderer::CLinkableOneChar::StopHighlight() {
  if (TTween<int>* t = FindIntTween(highlightTween)) t->SetYoyo(t->IsEnded() ? 0 : 1);
}

void CLinkableTextRenderer::CLinkableOneChar::OnUpdate(const CMatrix2D& world, float a, int flags) {
  COneChar::OnUpdate(world, a, flags);
  if (highlight) highlight->Update(world, a);
}

void CLinkableTextRenderer::CLinkableOneChar::OnRender(const CMatrix2D& world, float a, int flags) {
  COneChar::OnRender(world, a, flags);
  if (highlight) highlight->Render(world, a);
}

void CLinkableTextRenderer::COneLink::Update() {
  bool clicked = false, over = false;
  // The clicked flags are reset each frame so that a click counts once; the hovered flags stay
  // until a roll-out clears them.
  for (auto& c : chars) {
    clicked = clicked || c->clicked;
    over = over || c->hovered;
    c->clicked = false;
  }
  // Disabling first clears every character's handlers and flags, so no further click or pulse
  // reaches the links while the handler runs.
  if (clicked) {
    renderer_->DisableLinks();
    hovered = false;
    if (handler_) {
      Handler run = handler_;  // the handler may clear the page and this link
      run();
    }
    return;
  }
  // The pulse starts and stops only when the hover state of the whole link changes, so moving
  // between characters of one link does not restart it.
  if (over && !hovered)
    for (auto& c : chars) c->StartHighlight();
  if (!over && hovered)
    for (auto& c : chars) c->StopHighlight();
  hovered = over;
}

CLinkableTextRenderer::CLinkableTextRenderer(std::shared_ptr<CFontRenderer> fonts,
                                             std::shared_ptr<ILayerFactory> sprites,
                                             std::shared_ptr<ISurfaceFactory> surfaces, int encoding)
    : CTextRenderer(std::move(fonts), sprites, encoding), sprites_(std::move(sprites)), surfaces_(std::move(surfaces)) {}

int CLinkableTextRenderer::AddBlock(BlockPtr block) {
  BlockPtr keep = block;
  const int result = CTextRenderer::AddBlock(std::move(block));
  // keep holds the block because the base call takes it by move; characters join only when the
  // base call returned 0.
  if (result == 0 && linkOpen_ && !links_.empty()) {
    for (const auto* row : {&keep->base, &keep->rubies})
      for (const auto& c : *row)
        if (auto lc = std::dynamic_pointer_cast<CLinkableOneChar>(c)) links_.back()->chars.push_back(lc);
  }
  return result;
}

void CLinkableTextRenderer::ClearPage(const std::vector<CTweenInfo>& hideSteps) {
  for (auto& link : links_)
    for (auto& c : link->chars) c->Disable();
  links_.clear();
  linkOpen_ = false;
  CTextRenderer::ClearPage(hideSteps);
}

CTextRenderer::CharPtr CLinkableTextRenderer::CreateChar(std::uint32_t code, bool ruby) {
  auto c = std::make_shared<CLinkableOneChar>();
  c->self = c;
  InitChar(*c, code, ruby);
  // Without an open link, both factories and a positive width, the character gets no highlight and
  // is never clickable.
  if (!linkOpen_ || !sprites_ || !surfaces_ || c->width <= 0) return c;
  const CProperty& p = GetProperty();
  // Example: a base character with size 24, spacemiddle 4 and spacebottom 2 gets a highlight 30
  // pixels high, raised by 4 to cover the space above the line.
  const int height = ruby ? p.rubysize + p.spacetop : p.size + p.spacemiddle + p.spacebottom;
  std::shared_ptr<ISurface> surface = surfaces_->Create();
  if (!surface || height <= 0 || surface->Create(c->width, height, PIXELFORMAT_A8R8G8B8, 0)) return c;
  surface->Fill(0xFFFFFFFF);
  c->highlight = sprites_->Create();
  if (!c->highlight) return c;
  c->highlight->SetSurface(surface);
  c->highlight->SetTop(ruby ? -p.spacetop : -p.spacemiddle);
  c->highlight->SetAlpha(0);
  c->highlight->SetLayerMode(LAYERMODE_ADD);
  // Characters made while links are disabled get their handlers later through EnableLinks.
  if (linksEnabled_) c->Enable();
  return c;
}

void CLinkableTextRenderer::Layout() {
  CloseLink();
  CTextRenderer::Layout();
}

void CLinkableTextRenderer::OpenLink(Handler handler) {
  CloseLink();
  links_.push_back(std::make_shared<COneLink>(this, std::move(handler)));
  linkOpen_ = true;
}

void CLinkableTextRenderer::EnableLinks() {
  linksEnabled_ = true;
  for (auto& link : links_)
    for (auto& c : link->chars) c->Enable();
}

void CLinkableTextRenderer::DisableLinks() {
  linksEnabled_ = false;
  for (auto& link : links_)
    for (auto& c : link->chars) c->Disable();
}

void CLinkableTextRenderer::UpdateLinks() {
  const std::vector<LinkPtr> links = links_;  // a handler may clear the page
  for (auto& link : links) link->Update();
}

void CLinkableTextRenderer::Children(const CMatrix2D& world, float alpha, bool render) {
  CTextRenderer::Children(world, alpha, render);
  // Links are updated only on the render pass.
  if (render) UpdateLinks();
}

}  // namespace virelle
