#include "script/CScriptBlockStore.h"

#include <algorithm>
#include <mutex>

namespace virelle {

struct CScriptBlockStore::Pool {
  std::mutex mutex;
  std::vector<Chunk> idle;
  std::size_t idleBlocks = 0;
};

std::shared_ptr<CScriptBlockStore::Pool> CScriptBlockStore::SharedPool() {
  // Every store holds the pool, so it outlives the last of them.
  static const std::shared_ptr<Pool> pool = std::make_shared<Pool>();
  return pool;
}

CScriptBlockStore::CScriptBlockStore() : pool_(SharedPool()) {}

CScriptBlockStore::~CScriptBlockStore() {
  for (Chunk& chunk : chunks_) chunk.clear();  // the blocks' own strings are freed here
  std::lock_guard<std::mutex> lock(pool_->mutex);
  for (Chunk& chunk : chunks_) {
    if (pool_->idleBlocks + chunk.capacity() > kPoolLimit) break;
    pool_->idleBlocks += chunk.capacity();
    pool_->idle.push_back(std::move(chunk));
  }
}

CScriptBlock& CScriptBlockStore::Add(std::size_t firstChunk) {
  constexpr std::size_t kMinChunk = 16;
  constexpr std::size_t kMaxChunk = 8192;
  if (chunks_.empty() || chunks_.back().size() == chunks_.back().capacity()) {
    Chunk chunk;
    {
      std::lock_guard<std::mutex> lock(pool_->mutex);
      if (!pool_->idle.empty()) {
        chunk = std::move(pool_->idle.back());
        pool_->idle.pop_back();
        pool_->idleBlocks -= chunk.capacity();
      }
    }
    if (chunk.capacity() == 0) {
      const std::size_t wanted = chunks_.empty() ? firstChunk : 2 * chunks_.back().capacity();
      chunk.reserve(std::clamp(wanted, kMinChunk, kMaxChunk));
    }
    chunks_.push_back(std::move(chunk));
  }
  // Within its capacity a chunk never reallocates, so the block stays where it is.
  return chunks_.back().emplace_back();
}

}  // namespace virelle
