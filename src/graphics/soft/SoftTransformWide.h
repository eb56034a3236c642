#pragma once
// The wide bilinear sampling loops (x86 only), see SoftTransformKernels.inl.
#include <cstdint>

namespace virelle::soft {

// Sources up to this many pixels a side keep every sampled 16.16 position in 32 bits.
constexpr int kMaxWideSide = 16384;

namespace sse2 {
int BilinearRowWide(std::uint8_t* dst, const std::uint8_t* const* rows, std::int64_t qx, std::int64_t qy,
                    std::int64_t stepX, std::int64_t stepY, int n, bool opaque);
}  // namespace sse2

namespace avx2 {
int BilinearRowWide(std::uint8_t* dst, const std::uint8_t* const* rows, std::int64_t qx, std::int64_t qy,
                    std::int64_t stepX, std::int64_t stepY, int n, bool opaque);
// For a source whose row y starts at rows[0] + y * pitch, with every offset below 2^31.
int BilinearRowGather(std::uint8_t* dst, const std::uint8_t* const* rows, int pitch, std::int64_t qx, std::int64_t qy,
                      std::int64_t stepX, std::int64_t stepY, int n, bool opaque);
}  // namespace avx2

namespace avx512 {
int BilinearRowWide(std::uint8_t* dst, const std::uint8_t* const* rows, std::int64_t qx, std::int64_t qy,
                    std::int64_t stepX, std::int64_t stepY, int n, bool opaque);
// As avx2::BilinearRowGather, for a source area of areaW x areaH pixels.
int BilinearRowGather(std::uint8_t* dst, const std::uint8_t* const* rows, int pitch, int areaW, int areaH,
                      std::int64_t qx, std::int64_t qy, std::int64_t stepX, std::int64_t stepY, int n, bool opaque);
}  // namespace avx512

}  // namespace virelle::soft
