/*
 * Process-wide frame time and moving-picture count; each token adds one while it exists, copies
 * included, and assignment leaves the count alone since both tokens are already counted.
 */
#include "graphics/EngineClock.h"

namespace virelle {
namespace {
std::uint32_t g_now = 0;
int g_moving = 0;
}  // namespace

std::uint32_t EngineNow() { return g_now; }
void SetEngineNow(std::uint32_t now) { g_now = now; }
int MovingPictureCount() { return g_moving; }

CMovingPictureToken::CMovingPictureToken() { ++g_moving; }
CMovingPictureToken::CMovingPictureToken(const CMovingPictureToken&) { ++g_moving; }
CMovingPictureToken::~CMovingPictureToken() { --g_moving; }

}  // namespace virelle
