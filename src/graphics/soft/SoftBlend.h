#pragma once
// The software blend loops: one row of n pixels of a source onto a 32-bit
// destination, per colour byte (B, G, R), integer arithmetic. The destination
// alpha byte is left alone except by the opaque 24-bit copy. `level` caps the
// vector instructions used (the result is the same at every level).
#include <cstdint>

#include "graphics/soft/SoftSimd.h"

namespace virelle::soft {

// Source with alpha (format 2): pixels with alpha 0 are skipped. Modes 0, 1, 2, 4
// (other modes blend as 0). o is the layer opacity 0..255.
void BlendRow32(std::uint8_t* d, const std::uint8_t* s, int n, int mode, int o, SimdLevel level = CpuSimdLevel());
// Source without alpha (format 1): every pixel is drawn, except, with
// skipTransparent, pixels whose alpha byte is 0 (outside a transformed 24-bit image).
void BlendRow24(std::uint8_t* d, const std::uint8_t* s, int n, int mode, int o, bool skipTransparent = false,
                SimdLevel level = CpuSimdLevel());
// Colour key: pixels whose RGB equals key (0xRRGGBB) are skipped, and with
// skipTransparent also pixels whose alpha byte is 0.
void BlendRowColorKey(std::uint8_t* d, const std::uint8_t* s, int n, int o, std::uint32_t key, bool skipTransparent,
                      SimdLevel level = CpuSimdLevel());

}  // namespace virelle::soft
