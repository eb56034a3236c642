#pragma once
// Which vector instructions the software loops may use. The wide loops exist on
// x86 only; every loop also has a portable scalar form that gives the same bytes.
#include <cstdint>

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define VIRELLE_SOFT_X86 1
#else
#define VIRELLE_SOFT_X86 0
#endif

namespace virelle::soft {

// Each level includes the ones below it; the AVX-512 level needs AVX-512 F, BW and VL.
enum class SimdLevel { kScalar = 0, kSse2 = 1, kAvx2 = 2, kAvx512 = 3 };

// The widest level this build and this processor support (looked up once).
SimdLevel CpuSimdLevel();

// `wanted` capped by what the processor supports.
SimdLevel UsableSimdLevel(SimdLevel wanted);

}  // namespace virelle::soft
