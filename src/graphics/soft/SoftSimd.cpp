/*
 * Detects once which vector level this processor offers and caps requested levels by it; builds
 * without x86 vectors always report scalar.
 */
#include "graphics/soft/SoftSimd.h"

namespace virelle::soft {

SimdLevel CpuSimdLevel() {
#if VIRELLE_SOFT_X86
  // Initialised once, on the first call; C++ makes that initialisation thread-safe.
  static const SimdLevel level = [] {
    if (!__builtin_cpu_supports("avx2")) return SimdLevel::kSse2;
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl"))
      return SimdLevel::kAvx512;
    return SimdLevel::kAvx2;
  }();
  return level;
#else
  return SimdLevel::kScalar;
#endif
}

SimdLevel UsableSimdLevel(SimdLevel wanted) {
  const SimdLevel best = CpuSimdLevel();
  return static_cast<int>(wanted) < static_cast<int>(best) ? wanted : best;
}

}  // namespace virelle::soft
