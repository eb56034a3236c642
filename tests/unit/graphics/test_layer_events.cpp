// Pointer events of layers with handlers: roll-over and roll-out on change, the
// click to the topmost layer under the pointer.
#include <gtest/gtest.h>

#include "graphics/CKelLayer.h"
#include "graphics/CLayer.h"
#include "graphics/CLayerEvents.h"
#include "graphics/CMatrix2D.h"
#include "graphics/CSurface.h"

namespace virelle {
namespace {

std::shared_ptr<ILayer> Square(int left, int top, std::vector<std::string>& events, const std::string& name) {
  auto surface = std::make_shared<CSurface>();
  surface->Create(10, 10, PIXELFORMAT_X8R8G8B8, 0);
  auto layer = std::make_shared<CLayer>();
  layer->SetSurface(surface);
  layer->SetLeft(left);
  layer->SetTop(top);
  layer->SetOnClick([&events, name] { events.push_back(name + " click"); });
  layer->SetOnRollover([&events, name] { events.push_back(name + " over"); });
  layer->SetOnRollout([&events, name] { events.push_back(name + " out"); });
  return layer;
}

TEST(LayerEvents, RollOverAndOutOnChangeAndTheClickGoesToTheTopmostLayer) {
  std::vector<std::string> events;
  auto root = std::make_shared<CKelLayer>();
  // "b" is drawn after "a", so it is on top where they overlap (x 5..9).
  root->SetChild("a", std::make_shared<CKelLayer>(Square(0, 0, events, "a")));
  root->SetChild("b", std::make_shared<CKelLayer>(Square(5, 0, events, "b")));
  root->SetChild("plain", std::make_shared<CKelLayer>(std::shared_ptr<ILayer>(std::make_shared<CLayer>())));
  root->Flip();
  root->Update(CMatrix2D(), 255.0f);
  std::vector<std::shared_ptr<ILayer>> targets;
  CLayerEvents::CollectTargets(*root, targets);
  ASSERT_EQ(targets.size(), 2u);

  CLayerEvents dispatch;
  struct Step {
    int x, y;
    bool pushed;
    std::vector<std::string> events;
  };
  const Step steps[] = {
      {2, 2, false, {"a over"}},
      {2, 2, false, {}},
      {7, 2, true, {"b over", "b click"}},  // over both; only the topmost gets the click
      {12, 2, true, {"a out", "b click"}},  // left "a", still over "b"
      {30, 30, false, {"b out"}},
  };
  for (const Step& s : steps) {
    events.clear();
    dispatch.Dispatch(targets, s.x, s.y, s.pushed);
    EXPECT_EQ(events, s.events) << s.x << "," << s.y;
  }
}

}  // namespace
}  // namespace virelle
