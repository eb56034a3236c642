// The wide blend loops for SSE2 and, chosen at run time, AVX2: the same loop
// bodies compiled once per instruction set.
#include "graphics/soft/SoftSimd.h"

#if VIRELLE_SOFT_X86

#include <cstdint>

#include "graphics/IDisplayObject.h"
#include "graphics/soft/SoftBlendWide.h"
#include "graphics/soft/SoftSimdOps.h"

namespace virelle::soft::sse2 {
using Ops = Sse2Ops;
#define VIRELLE_SIMD_TARGET
#include "graphics/soft/SoftBlendKernels.inl"
#undef VIRELLE_SIMD_TARGET
}  // namespace virelle::soft::sse2

namespace virelle::soft::avx2 {
using Ops = Avx2Ops;
#define VIRELLE_SIMD_TARGET VIRELLE_AVX2
#include "graphics/soft/SoftBlendKernels.inl"
#undef VIRELLE_SIMD_TARGET
}  // namespace virelle::soft::avx2

#endif
