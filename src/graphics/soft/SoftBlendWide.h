#pragma once
// The wide blend loops (x86 only). Each blends the longest prefix of the row that
// fills whole vectors and returns its length in pixels; the caller blends the
// rest with the scalar loop. Same arguments and results as the SoftBlend.h rows.
#include <cstdint>

namespace virelle::soft {

namespace sse2 {
int BlendRow32Wide(std::uint8_t* d, const std::uint8_t* s, int n, int mode, int o);
int BlendRow24Wide(std::uint8_t* d, const std::uint8_t* s, int n, int mode, int o, bool skipTransparent);
int BlendRowColorKeyWide(std::uint8_t* d, const std::uint8_t* s, int n, int o, std::uint32_t key, bool skipTransparent);
}  // namespace sse2

namespace avx2 {
int BlendRow32Wide(std::uint8_t* d, const std::uint8_t* s, int n, int mode, int o);
int BlendRow24Wide(std::uint8_t* d, const std::uint8_t* s, int n, int mode, int o, bool skipTransparent);
int BlendRowColorKeyWide(std::uint8_t* d, const std::uint8_t* s, int n, int o, std::uint32_t key, bool skipTransparent);
}  // namespace avx2

namespace avx512 {
int BlendRow32Wide(std::uint8_t* d, const std::uint8_t* s, int n, int mode, int o);
int BlendRow24Wide(std::uint8_t* d, const std::uint8_t* s, int n, int mode, int o, bool skipTransparent);
int BlendRowColorKeyWide(std::uint8_t* d, const std::uint8_t* s, int n, int o, std::uint32_t key, bool skipTransparent);
}  // namespace avx512

}  // namespace virelle::soft
