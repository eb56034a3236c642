// The per-frame pointer check of layers: what each layer posts in the tree's
// update order, and a draggable layer following the pointer.
#include <gtest/gtest.h>

#include "graphics/CKelLayer.h"
#include "graphics/CLayer.h"
#include "graphics/CLayerEvents.h"
#include "graphics/CMatrix2D.h"
#include "graphics/CSurface.h"

namespace virelle {
namespace {

// Builds a 10x10 layer at the given position whose six handlers each append "name event" to the
// shared list. The handlers capture the list by reference, so it must outlive the layer.
std::shared_ptr<CLayer> Square(int left, int top, std::vector<std::string>& events, const std::string& name) {
  auto surface = std::make_shared<CSurface>();
  surface->Create(10, 10, PIXELFORMAT_X8R8G8B8, 0);
  auto layer = std::make_shared<CLayer>();
  layer->SetSurface(surface);
  layer->SetLeft(left);
  layer->SetTop(top);
  for (const char* e : {"click", "over", "out", "dragin", "drag", "dragout"}) {
    LayerHandler h = [&events, name, e] { events.push_back(name + " " + e); };
    const std::string_view v = e;
    if (v == "click") layer->SetOnClick(h);
    if (v == "over") layer->SetOnRollover(h);
    if (v == "out") layer->SetOnRollout(h);
    if (v == "dragin") layer->SetOnDragIn(h);
    if (v == "drag") layer->SetOnDrag(h);
    if (v == "dragout") layer->SetOnDragOut(h);
  }
  return layer;
}

// A pointer state and the events expected from it. In the drag test, pushed marks the press frame
// and down the held state.
struct Step {
  int x, y;
  bool pushed, down;
  std::vector<std::string> events;
};

// For each step, sets the pointer, runs one update pass, and checks that the pass only posted
// handlers. RunPosted then runs the handlers in posting order. The optional callback sees the
// layer after the handlers ran.
void RunSteps(CKelLayer& root, std::vector<std::string>& events, const std::vector<Step>& steps,
              const std::function<void(const Step&)>& after = nullptr) {
  for (const Step& s : steps) {
    events.clear();
    CLayerEvents::SetPointer({s.x, s.y, s.pushed, s.down});
    root.Update(CMatrix2D(), 255.0f);
    EXPECT_TRUE(events.empty()) << "handlers run only after the pass";
    CLayerEvents::RunPosted();
    EXPECT_EQ(events, s.events) << s.x << "," << s.y;
    if (after) after(s);
  }
}

TEST(LayerEvents, EveryLayerPostsInUpdateOrderAndTheHandlersRunAfterThePass) {
  CLayerEvents::SetPointer({});
  std::vector<std::string> events;
  auto root = std::make_shared<CKelLayer>();
  // "a" updates before "b"; they overlap at x 5..9.
  root->SetChild("a", std::make_shared<CKelLayer>(std::shared_ptr<ILayer>(Square(0, 0, events, "a"))));
  root->SetChild("b", std::make_shared<CKelLayer>(std::shared_ptr<ILayer>(Square(5, 0, events, "b"))));
  // This layer has no surface and no handlers, so it never adds an event.
  root->SetChild("plain", std::make_shared<CKelLayer>(std::shared_ptr<ILayer>(std::make_shared<CLayer>())));
  // SetChild only stages children, and Flip makes them the shown ones before any pass.
  root->Flip();
  // At (7,2) both layers take the press in update order, and "a" is already over so only "b" posts
  // over. At (12,2) the pointer leaves "a" but is still inside "b", which gets the new press.
  RunSteps(*root, events,
           {
               {2, 2, false, false, {"a over"}},
               {2, 2, false, false, {}},
               {7, 2, true, true, {"a click", "b click", "b over"}},  // the interpreter decides who keeps it
               {12, 2, true, true, {"a out", "b click"}},          // out of "a", over "b" in one frame
               {30, 30, false, false, {"b out"}},
           });
}

TEST(LayerEvents, ADraggableLayerFollowsFromTheFrameAfterThePushAndEndsOnTheButtonUpFrame) {
  std::vector<std::string> events;
  auto root = std::make_shared<CKelLayer>();
  std::shared_ptr<CLayer> layer = Square(10, 10, events, "d");
  layer->SetDraggable(true);
  // Rollover and rollout are removed so the expected lists hold only drag events.
  layer->ClearOnRollover();
  layer->ClearOnRollout();
  root->SetChild("d", std::make_shared<CKelLayer>(std::shared_ptr<ILayer>(layer)));
  root->Flip();
  struct Where {
    int left, top;
  };
  // The layer stays put on the press frame, moves with the pointer's +5,+2 to (15,12), takes the
  // last +5,+8 on the release frame to reach (20,20), and then stays there.
  const std::vector<Where> where = {{10, 10}, {10, 10}, {15, 12}, {20, 20}, {20, 20}};
  std::size_t i = 0;
  RunSteps(*root, events,
           {
               {12, 12, false, false, {}},
               {12, 12, true, true, {"d dragin"}},  // a draggable layer takes no click
               {17, 14, false, true, {"d drag"}},
               {22, 22, false, false, {"d dragout"}},
               {40, 40, false, false, {}},
           },
           [&](const Step&) {
             EXPECT_EQ(layer->GetLeft(), where[i].left) << i;
             EXPECT_EQ(layer->GetTop(), where[i].top) << i;
             ++i;
           });
}

TEST(LayerEvents, AnInvisibleLayerChecksNothing) {
  std::vector<std::string> events;
  auto root = std::make_shared<CKelLayer>();
  std::shared_ptr<CLayer> layer = Square(0, 0, events, "h");
  // A press inside a hidden layer posts no event.
  layer->SetVisible(false);
  root->SetChild("h", std::make_shared<CKelLayer>(std::shared_ptr<ILayer>(layer)));
  root->Flip();
  RunSteps(*root, events, {{2, 2, true, true, {}}});
}

}  // namespace
}  // namespace virelle
