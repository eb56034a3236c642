#include "graphics/CLayerEvents.h"

#include <algorithm>

#include "graphics/CLayer.h"
#include "graphics/CProgressiveDisplayObjectSet.h"

namespace virelle {
namespace {

bool HasHandler(const ILayer& layer) {
  return layer.GetOnClick() || layer.GetOnRollover() || layer.GetOnRollout();
}

// Drawing order: a node's own page, then its children in name order.
void CollectInDrawOrder(const CProgressiveDisplayObjectSet& node, std::vector<std::shared_ptr<ILayer>>& out) {
  if (!node.GetVisible()) return;
  if (auto layer = std::dynamic_pointer_cast<ILayer>(node.GetFrontPage()))
    if (layer->GetVisible() && HasHandler(*layer)) out.push_back(layer);
  for (const auto& [name, child] : node.GetFrontChildren())
    if (child) CollectInDrawOrder(*child, out);
}

// Runs a copy: a handler may replace or clear itself.
void Fire(const LayerHandler& handler) {
  if (!handler) return;
  LayerHandler run = handler;
  run();
}

}  // namespace

void CLayerEvents::CollectTargets(const CProgressiveDisplayObjectSet& root, std::vector<std::shared_ptr<ILayer>>& out) {
  std::vector<std::shared_ptr<ILayer>> drawn;
  CollectInDrawOrder(root, drawn);
  out.insert(out.end(), drawn.rbegin(), drawn.rend());
}

void CLayerEvents::Dispatch(const std::vector<std::shared_ptr<ILayer>>& topFirst, int x, int y, bool pushed) {
  std::vector<std::shared_ptr<ILayer>> overNow;
  for (const auto& layer : topFirst) {
    auto* hit = dynamic_cast<CLayer*>(layer.get());
    if (hit && hit->GetVisible() && hit->HitTestAt(x, y)) overNow.push_back(layer);
  }
  auto wasOver = [this](const std::shared_ptr<ILayer>& layer) {
    return std::any_of(over_.begin(), over_.end(), [&layer](const std::weak_ptr<ILayer>& w) {
      return !w.owner_before(layer) && !layer.owner_before(w);
    });
  };
  auto isOver = [&overNow](const std::shared_ptr<ILayer>& layer) {
    return std::find(overNow.begin(), overNow.end(), layer) != overNow.end();
  };
  // Roll-outs first, so that a layer left and another entered in one frame see
  // them in that order.
  for (const auto& w : over_)
    if (auto layer = w.lock(); layer && !isOver(layer)) Fire(layer->GetOnRollout());
  for (const auto& layer : overNow)
    if (!wasOver(layer)) Fire(layer->GetOnRollover());
  if (pushed) {
    for (const auto& layer : overNow)
      if (layer->GetOnClick()) {
        Fire(layer->GetOnClick());
        break;
      }
  }
  over_.assign(overNow.begin(), overNow.end());
}

}  // namespace virelle
