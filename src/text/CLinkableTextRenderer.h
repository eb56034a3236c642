#pragma once
// A text renderer whose characters can belong to clickable links: each linked
// character gets a white highlight sprite (blend "add") that pulses while the
// pointer is over the link; a click disables every link of the renderer and runs
// the link's handler.
#include <functional>

#include "text/CTextRenderer.h"

namespace virelle {

class CLinkableTextRenderer : public CTextRenderer {
 public:
  using Handler = std::function<void()>;

  class CLinkableOneChar : public COneChar {
   public:
    ~CLinkableOneChar() override;
    // Registers the click, roll-over and roll-out handlers on the highlight.
    virtual void Enable();
    // Clears both flags, removes the highlight tween and the handlers.
    virtual void Disable();
    // Alpha 0 to 128 over 500 ms, back and forth until stopped.
    virtual void StartHighlight();
    // Lets the pulse run back to 0 once more and end.
    virtual void StopHighlight();
    virtual void OnClick() { clicked = true; }
    virtual void OnRollOver() { hovered = true; }
    virtual void OnRollOut() { hovered = false; }

    bool clicked = false;
    bool hovered = false;
    std::shared_ptr<ILayer> highlight;
    int highlightTween = 0;
    std::weak_ptr<CLinkableOneChar> self;

   protected:
    void OnUpdate(const CMatrix2D& world, float alpha, int flags) override;
    void OnRender(const CMatrix2D& world, float alpha, int flags) override;
  };
  using LinkCharPtr = std::shared_ptr<CLinkableOneChar>;

  class COneLink {
   public:
    explicit COneLink(CLinkableTextRenderer* renderer, Handler handler)
        : renderer_(renderer), handler_(std::move(handler)) {}
    virtual ~COneLink() = default;
    // Once a frame: a click disables the renderer's links and runs the handler;
    // hovering starts and stops the highlight pulse.
    virtual void Update();

    std::vector<LinkCharPtr> chars;
    bool hovered = false;

   private:
    CLinkableTextRenderer* renderer_;
    Handler handler_;
  };
  using LinkPtr = std::shared_ptr<COneLink>;

  CLinkableTextRenderer(std::shared_ptr<CFontRenderer> fonts, std::shared_ptr<ILayerFactory> sprites,
                        std::shared_ptr<ISurfaceFactory> surfaces, int encoding);

  int AddBlock(BlockPtr block) override;
  void ClearPage(const std::vector<CTweenInfo>& hideSteps) override;
  using CTextRenderer::ClearPage;
  CharPtr CreateChar(std::uint32_t code, bool ruby) override;
  void Layout() override;

  bool GetLinksEnabled() const { return linksEnabled_; }
  void SetLinksEnabled(bool enabled) { linksEnabled_ = enabled; }
  void OpenLink(Handler handler);
  void CloseLink() { linkOpen_ = false; }
  bool IsLinkOpen() const { return linkOpen_; }
  void EnableLinks();
  void DisableLinks();
  const std::vector<LinkPtr>& GetLinks() const { return links_; }
  // Runs every link's Update (done by the draw pass).
  void UpdateLinks();

 protected:
  void Children(const CMatrix2D& world, float alpha, bool render) override;

 private:
  std::shared_ptr<ILayerFactory> sprites_;
  std::shared_ptr<ISurfaceFactory> surfaces_;
  bool linksEnabled_ = true;
  bool linkOpen_ = false;
  std::vector<LinkPtr> links_;
};

}  // namespace virelle
