// The wide bilinear sampling loop, written once for any vector width. Included by
// SoftWide.cpp inside a namespace that names the instruction set as
// `Ops`, with VIRELLE_SIMD_TARGET set to the matching target attribute.
//
// Each output byte is the sum of four terms (s * w) >> 8 (s a source byte, w <= 256
// an 8-bit-precision weight). With s unpacked into the high byte of a 16-bit lane,
// mulhi_epu16(s << 8, w) == floor(s w / 256) exactly, and the sum never exceeds 255.
//
// A block is Ops::kPixels pixels. Positions travel as 32-bit lanes (pixel k of the
// block in lane k): every sampled position lies within a source of at most
// kMaxWideSide pixels a side, and a whole block's step fits.

using V = Ops::V;

constexpr std::int64_t kMaxWideStep = std::int64_t{1} << 27;
// How far ahead (in pixels) the source is fetched into the cache: a rotated copy
// walks across source rows, which the processor does not foresee. Only pixels of
// the run being sampled are fetched, so every address is inside the source.
constexpr int kFetchAhead = 128;

// The 16.16 positions of the block's pixels: start + k step in lane k.
VIRELLE_SIMD_TARGET inline V Positions(std::int64_t start, std::int64_t step) {
  std::int32_t lanes[Ops::kPixels];
  for (int k = 0; k < Ops::kPixels; ++k) lanes[k] = static_cast<std::int32_t>(start + k * step);
  return Ops::Load(reinterpret_cast<const std::uint8_t*>(lanes));
}

// The four weights of each pixel of the block, spread to suit MixHalf: topHK for
// the pixel pairs of LoadPairs(·, H) holds [w00 x 4, w10 x 4] of the pixel whose
// neighbours come K-th (K = 0, 1) in each 128-bit lane, that is pixel 2 H + K of
// the lane's four; bottomHK holds [w01 x 4, w11 x 4].
struct BlockWeights {
  V top00, top01, top10, top11, bottom00, bottom01, bottom10, bottom11;
};

VIRELLE_SIMD_TARGET inline BlockWeights Weigh(V px, V py) {
  const V byteMask = Ops::Set32(255);
  const V one = Ops::Set16(1);
  // Fractions (bits 8..15) as 16-bit lanes: [fx of four pixels, fy of them] per 128-bit lane.
  const V f = Ops::Packs32(Ops::And(Ops::template Srli32<8>(px), byteMask),
                           Ops::And(Ops::template Srli32<8>(py), byteMask));
  const V xw = Ops::Unpacklo64(Ops::Sub16(Ops::Set16(255), f), f);  // [255 - fx, fx]
  const V fy = Ops::Unpackhi64(f, f);
  // [w00, w10] and [w01, w11] of four pixels: ((255 - fx | fx) (256 - fy | fy + 1) >> 8) + 1.
  const V upper = Ops::Add16(Ops::template Srli16<8>(Ops::Mullo16(xw, Ops::Sub16(Ops::Set16(256), fy))), one);
  const V lower = Ops::Add16(Ops::template Srli16<8>(Ops::Mullo16(xw, Ops::Add16(fy, one))), one);
  return {Ops::template SpreadPair<0>(upper), Ops::template SpreadPair<1>(upper),
          Ops::template SpreadPair<2>(upper), Ops::template SpreadPair<3>(upper),
          Ops::template SpreadPair<0>(lower), Ops::template SpreadPair<1>(lower),
          Ops::template SpreadPair<2>(lower), Ops::template SpreadPair<3>(lower)};
}

// The samples of the pixels whose neighbour pairs are in top and bottom (as
// LoadPairs gives them), with the weights of the first and second pixel of each
// 128-bit lane, as 16-bit lanes.
VIRELLE_SIMD_TARGET inline V MixHalf(V top, V bottom, V topFirst, V topSecond, V bottomFirst, V bottomSecond) {
  const V zero = Ops::Zero();
  const V first = Ops::Add16(Ops::Mulhiu16(Ops::Unpacklo8(zero, top), topFirst),
                             Ops::Mulhiu16(Ops::Unpacklo8(zero, bottom), bottomFirst));
  const V second = Ops::Add16(Ops::Mulhiu16(Ops::Unpackhi8(zero, top), topSecond),
                              Ops::Mulhiu16(Ops::Unpackhi8(zero, bottom), bottomSecond));
  return Ops::Add16(Ops::Unpacklo64(first, second), Ops::Unpackhi64(first, second));
}

// The block's samples from its neighbour pairs (LoadPairs(·, 0) and (·, 1) of the
// top and bottom rows); `alpha` is ORed in.
VIRELLE_SIMD_TARGET inline V MixBlock(V top0, V top1, V bottom0, V bottom1, const BlockWeights& w, V alpha) {
  const V half0 = MixHalf(top0, bottom0, w.top00, w.top01, w.bottom00, w.bottom01);
  const V half1 = MixHalf(top1, bottom1, w.top10, w.top11, w.bottom10, w.bottom11);
  return Ops::Or(Ops::Packus16(half0, half1), alpha);
}

// The prefetch is an asm statement: GCC 12 deletes __builtin_prefetch and
// _mm_prefetch here as dead code.
VIRELLE_SIMD_TARGET inline void FetchNeighbours(const std::uint8_t* const* rows, std::int64_t x, std::int64_t y) {
  const std::size_t offset = static_cast<std::size_t>(x >> 16) * 4;
  asm volatile("prefetcht0 %0" : : "m"(*(rows[y >> 16] + offset)));
  asm volatile("prefetcht0 %0" : : "m"(*(rows[(y >> 16) + 1] + offset)));
}

VIRELLE_SIMD_TARGET inline void FetchAhead(const std::uint8_t* const* rows, std::int64_t qx, std::int64_t qy,
                                           std::int64_t stepX, std::int64_t stepY) {
  FetchNeighbours(rows, qx + kFetchAhead * stepX, qy + kFetchAhead * stepY);
  if constexpr (Ops::kPixels > 4) FetchNeighbours(rows, qx + (kFetchAhead + 4) * stepX, qy + (kFetchAhead + 4) * stepY);
}

// The walk along a row, a block at a time: the positions of the block's pixels,
// what they move by from block to block, and the alpha ORed into every sample.
struct Walk {
  V px, py, blockX, blockY, alpha;
};

// Whether a run of n pixels has whole blocks whose positions fit the 32-bit lanes.
inline bool CanWalk(int n, std::int64_t stepX, std::int64_t stepY) {
  return n >= Ops::kPixels && stepX < kMaxWideStep && stepX > -kMaxWideStep && stepY < kMaxWideStep &&
         stepY > -kMaxWideStep;
}

VIRELLE_SIMD_TARGET inline Walk StartWalk(std::int64_t qx, std::int64_t qy, std::int64_t stepX, std::int64_t stepY,
                                          bool opaque) {
  return {Positions(qx, stepX), Positions(qy, stepY), Ops::Set32(static_cast<std::uint32_t>(Ops::kPixels * stepX)),
          Ops::Set32(static_cast<std::uint32_t>(Ops::kPixels * stepY)), Ops::Set32(opaque ? 0xFF000000u : 0u)};
}

// The neighbour pairs of a block in the order LoadPairs(·, 0) and (·, 1) give them.
struct BlockPairs {
  V top0, top1, bottom0, bottom1;
};

// Mixes and stores the block whose neighbour pairs are given, then moves on a block.
// Kept in the loop: a call would pass the block through memory.
VIRELLE_SIMD_TARGET __attribute__((always_inline)) inline void StoreBlock(std::uint8_t* dst, Walk& walk,
                                                                          const BlockPairs& p) {
  Ops::Store(dst, MixBlock(p.top0, p.top1, p.bottom0, p.bottom1, Weigh(walk.px, walk.py), walk.alpha));
  walk.px = Ops::Add32(walk.px, walk.blockX);
  walk.py = Ops::Add32(walk.py, walk.blockY);
}

// Samples n pixels of one row. Pixel k sits at 16.16 position (qx + k stepX,
// qy + k stepY), already moved back by half a pixel: its neighbours are the
// pixels (qx >> 16, qy >> 16) and one to the right and below, all inside `rows`.
// Returns how many pixels it did (whole blocks only); the caller does the rest.
VIRELLE_SIMD_TARGET int BilinearRowWide(std::uint8_t* dst, const std::uint8_t* const* rows, std::int64_t qx,
                                        std::int64_t qy, std::int64_t stepX, std::int64_t stepY, int n, bool opaque) {
  constexpr int kP = Ops::kPixels;
  if (!CanWalk(n, stepX, stepY)) return 0;
  Walk walk = StartWalk(qx, qy, stepX, stepY, opaque);
  int i = 0;
  for (; i + kP <= n; i += kP) {
    if (i + kFetchAhead + kP <= n) FetchAhead(rows, qx, qy, stepX, stepY);
    const std::uint8_t* top[kP];
    const std::uint8_t* bottom[kP];
    for (int k = 0; k < kP; ++k, qx += stepX, qy += stepY) {
      const std::size_t x = static_cast<std::size_t>(qx >> 16) * 4;
      const std::int64_t y = qy >> 16;
      top[k] = rows[y] + x;
      bottom[k] = rows[y + 1] + x;
    }
    StoreBlock(dst + 4 * i, walk,
               {Ops::LoadPairs(top, 0), Ops::LoadPairs(top, 1), Ops::LoadPairs(bottom, 0), Ops::LoadPairs(bottom, 1)});
  }
  return i;
}
