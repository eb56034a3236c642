#include "graphics/soft/SoftSimd.h"

namespace virelle::soft {

SimdLevel CpuSimdLevel() {
#if VIRELLE_SOFT_X86
  static const SimdLevel level = __builtin_cpu_supports("avx2") ? SimdLevel::kAvx2 : SimdLevel::kSse2;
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
