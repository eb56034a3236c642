/*
 * One function-local static instance holds the pointer and the handler queue; RunPosted swaps the
 * queue out before running it.
 */
#include "graphics/CLayerEvents.h"

namespace virelle {

CLayerEvents& CLayerEvents::Instance() {
  static CLayerEvents events;
  return events;
}

void CLayerEvents::Post(const LayerHandler& handler) {
  if (handler) Instance().posted_.push_back(handler);
}

void CLayerEvents::RunPosted() {
  std::vector<LayerHandler> run;
  run.swap(Instance().posted_);
  for (LayerHandler& handler : run) handler();
}

}  // namespace virelle
