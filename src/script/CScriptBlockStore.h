#pragma once
// Storage for the blocks of one parse: chunks of CScriptBlock that never move, so a
// ScriptBlockPtr can share the ownership of the whole store (one control block per
// parse) and point into it.
//
// Emptied chunks go back to a process-wide pool of bounded size instead of to the
// allocator, so a script parsed again (the interpreter drops and reloads its scripts
// when a game is loaded) or the next one parsed reuses memory that is already
// mapped; fresh pages cost far more than the parse writes into them.
#include <cstddef>
#include <memory>
#include <vector>

#include "script/CScriptBlock.h"

namespace virelle {

class CScriptBlockStore {
 public:
  CScriptBlockStore();
  ~CScriptBlockStore();
  CScriptBlockStore(const CScriptBlockStore&) = delete;
  CScriptBlockStore& operator=(const CScriptBlockStore&) = delete;

  // A new default block. `firstChunk` is how many blocks the first chunk should hold
  // (about as many as the parse will produce); later chunks double in size.
  CScriptBlock& Add(std::size_t firstChunk);
  bool IsEmpty() const { return chunks_.empty(); }

  // Idle blocks the pool keeps at most (their strings are released, only the chunk
  // memory is kept).
  static constexpr std::size_t kPoolLimit = std::size_t{1} << 20;

 private:
  struct Pool;
  using Chunk = std::vector<CScriptBlock>;
  static std::shared_ptr<Pool> SharedPool();

  std::shared_ptr<Pool> pool_;
  std::vector<Chunk> chunks_;
};

}  // namespace virelle
