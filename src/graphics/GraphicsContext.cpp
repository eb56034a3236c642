/*
 * Gives a graphics context a new transition bound to that same context, and an empty tag history.
 */
#include "graphics/CGraphicsContext.h"
#include "graphics/CTagHistory.h"
#include "graphics/CTransition.h"

namespace virelle {

void InitGraphicsContext(CGraphicsContext& context) {
  context.transition = std::make_shared<CTransition>(context);
  context.history = std::make_shared<CTagHistory>();
}

}  // namespace virelle
