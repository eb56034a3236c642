/*
 * Copies each received buffer into the actor's own send queue, so the base actor echoes its input
 * back unchanged.
 */
#include "network/CActor.h"

#include <cstring>

namespace virelle {

bool CActor::OnReceive(const char* bytes, std::size_t count) {
  Queue(bytes, count);
  return false;
}

void CActor::Queue(const char* bytes, std::size_t count) {
  if (count == 0) return;
  Pending p{std::make_unique<char[]>(count), count};
  std::memcpy(p.data.get(), bytes, count);
  m_queue.push_back(std::move(p));
}

}  // namespace virelle
