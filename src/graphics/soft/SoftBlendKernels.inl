// The wide blend loops, written once for any vector width. Included by
// SoftWide.cpp inside a namespace that names the instruction set as `Ops`,
// with VIRELLE_SIMD_TARGET set to the matching target attribute. No includes of
// its own: the including file brings them.
//
// Every loop unpacks the bytes of Ops::kPixels pixels to 16-bit lanes, applies the
// same integer formula as the scalar loop, and packs back. Two identities keep the
// formulas exact in 16-bit lanes:
//   (x * k) >> 8 == mulhi(x << 7, 2 k)   for -255 <= x <= 255, 0 <= k <= 255
//     (both sides are floor(x k / 256); x << 7 and 2 k fit in a signed lane);
//   (x * k) >> 8 == mullo(x, k) >> 8     for 0 <= x, k and x k < 65536.
// Results above 255 saturate when packed, which is min(255, x) for x >= 0.

using V = Ops::V;

// (x * k) >> 8 with x signed (-255..255) and twiceK = 2 k.
VIRELLE_SIMD_TARGET inline V SignedMulShr8(V x, V twiceK) { return Ops::Mulhi16(Ops::template Slli16<7>(x), twiceK); }

// (x * k) >> 8 with x, k unsigned and x k < 65536.
VIRELLE_SIMD_TARGET inline V MulShr8(V x, V k) { return Ops::template Srli16<8>(Ops::Mullo16(x, k)); }

// The pixel's alpha in its three colour lanes and 0 in its alpha lane, so a
// formula that adds a multiple of the alpha leaves the destination alpha alone.
VIRELLE_SIMD_TARGET inline V ColourAlpha(V s) { return Ops::template Srli64<16>(Ops::BroadcastLane3(s)); }

// Every formula takes source and destination as 16-bit lanes.

template <bool kPartial>
struct Normal32 {  // d += (s - d) a >> 8;  partial: d += ((o (s - d) >> 8) a) >> 8
  V twiceO;
  VIRELLE_SIMD_TARGET V operator()(V s, V d) const {
    V x = Ops::Sub16(s, d);
    if constexpr (kPartial) x = SignedMulShr8(x, twiceO);
    const V a = ColourAlpha(s);
    return Ops::Add16(d, SignedMulShr8(x, Ops::Add16(a, a)));
  }
};

template <bool kPartial>
struct Add32 {  // d = min(255, d + s a / 256);  partial: min(255, d + ((o s >> 8) a >> 8))
  V o;
  VIRELLE_SIMD_TARGET V operator()(V s, V d) const {
    const V t = kPartial ? MulShr8(o, s) : s;
    return Ops::Add16(d, MulShr8(t, ColourAlpha(s)));
  }
};

template <bool kPartial>
struct Multiply32 {  // d = d (255 - ((255 - s) a >> 8)) >> 8; partial: (255 - s) becomes o (255 - s) >> 8
  V o;
  VIRELLE_SIMD_TARGET V operator()(V s, V d) const {
    const V full = Ops::Set16(255);
    V inv = Ops::Sub16(full, s);
    if constexpr (kPartial) inv = MulShr8(o, inv);
    return MulShr8(d, Ops::Sub16(full, MulShr8(inv, ColourAlpha(s))));
  }
};

template <bool kPartial>
struct Screen32 {  // t = s a / 256 (partial: (o s >> 8) a >> 8); d = min(255, d + t - (t d >> 8))
  V o;
  VIRELLE_SIMD_TARGET V operator()(V s, V d) const {
    const V t = MulShr8(kPartial ? MulShr8(o, s) : s, ColourAlpha(s));
    return Ops::Add16(d, Ops::Sub16(t, MulShr8(t, d)));
  }
};

struct Copy {  // the source bytes as they are
  VIRELLE_SIMD_TARGET V operator()(V s, V) const { return s; }
};

struct Normal24 {  // d += o (s - d) >> 8
  V twiceO;
  VIRELLE_SIMD_TARGET V operator()(V s, V d) const { return Ops::Add16(d, SignedMulShr8(Ops::Sub16(s, d), twiceO)); }
};

template <bool kPartial>
struct Add24 {  // d = min(255, d + s);  partial: min(255, d + (o s >> 8))
  V o;
  VIRELLE_SIMD_TARGET V operator()(V s, V d) const { return Ops::Add16(d, kPartial ? MulShr8(o, s) : s); }
};

template <bool kPartial>
struct Multiply24 {  // d = d s >> 8;  partial: d (255 - (o (255 - s) >> 8)) >> 8
  V o;
  VIRELLE_SIMD_TARGET V operator()(V s, V d) const {
    if constexpr (!kPartial) return MulShr8(d, s);
    const V full = Ops::Set16(255);
    return MulShr8(d, Ops::Sub16(full, MulShr8(o, Ops::Sub16(full, s))));
  }
};

template <bool kPartial>
struct Screen24 {  // t = s (partial: o s >> 8); d = min(255, d + t - (t d >> 8))
  V o;
  VIRELLE_SIMD_TARGET V operator()(V s, V d) const {
    const V t = kPartial ? MulShr8(o, s) : s;
    return Ops::Add16(d, Ops::Sub16(t, MulShr8(t, d)));
  }
};

// Which result bytes are written, from the packed source pixels. Without a
// selection every byte is written (the formula itself keeps the alpha byte).
struct WriteAll {
  static constexpr bool kSelects = false;
  VIRELLE_SIMD_TARGET V operator()(V) const { return V{}; }
};

struct WriteSome {
  static constexpr bool kSelects = true;
  V bytes;              // the bytes of a pixel that may be written
  bool visibleOnly;     // skip pixels whose alpha is 0
  bool keyed;           // skip pixels whose colour equals key
  V key;
  VIRELLE_SIMD_TARGET V operator()(V sv) const {
    const V zero = Ops::Zero();
    V skip = zero;
    if (visibleOnly) skip = Ops::CmpEq32(Ops::And(sv, Ops::Set32(0xFF000000u)), zero);
    if (keyed) skip = Ops::Or(skip, Ops::CmpEq32(Ops::And(sv, Ops::Set32(0x00FFFFFFu)), key));
    return Ops::AndNot(skip, bytes);
  }
};

VIRELLE_SIMD_TARGET inline WriteSome Select(std::uint32_t bytes, bool visibleOnly, bool keyed = false,
                                            std::uint32_t key = 0) {
  return WriteSome{Ops::Set32(bytes), visibleOnly, keyed, Ops::Set32(key & 0x00FFFFFFu)};
}

// Blends whole vectors of pixels; returns how many pixels it did (a multiple of
// Ops::kPixels), the caller finishes the row.
template <class Formula, class Write>
VIRELLE_SIMD_TARGET int Run(std::uint8_t* d, const std::uint8_t* s, int n, const Formula& formula, const Write& write) {
  const V zero = Ops::Zero();
  int i = 0;
  for (; i + Ops::kPixels <= n; i += Ops::kPixels) {
    const V sv = Ops::Load(s + 4 * i);
    const V dv = Ops::Load(d + 4 * i);
    const V lo = formula(Ops::Unpacklo8(sv, zero), Ops::Unpacklo8(dv, zero));
    const V hi = formula(Ops::Unpackhi8(sv, zero), Ops::Unpackhi8(dv, zero));
    V out = Ops::Packus16(lo, hi);
    if constexpr (Write::kSelects) {
      const V take = write(sv);
      out = Ops::Or(Ops::And(take, out), Ops::AndNot(take, dv));
    }
    Ops::Store(d + 4 * i, out);
  }
  return i;
}

template <template <bool> class Formula>
VIRELLE_SIMD_TARGET int RunOpacity(std::uint8_t* d, const std::uint8_t* s, int n, int o, const WriteSome& write) {
  if (o >= 255) return Run(d, s, n, Formula<false>{Ops::Set16(o)}, write);
  return Run(d, s, n, Formula<true>{Ops::Set16(o)}, write);
}

template <template <bool> class Formula>
VIRELLE_SIMD_TARGET int RunOpacity(std::uint8_t* d, const std::uint8_t* s, int n, int o) {
  if (o >= 255) return Run(d, s, n, Formula<false>{Ops::Set16(o)}, WriteAll{});
  return Run(d, s, n, Formula<true>{Ops::Set16(o)}, WriteAll{});
}

constexpr std::uint32_t kColourBytes = 0x00FFFFFFu;
constexpr std::uint32_t kPixelBytes = 0xFFFFFFFFu;

VIRELLE_SIMD_TARGET int BlendRow32Wide(std::uint8_t* d, const std::uint8_t* s, int n, int mode, int o) {
  switch (mode) {
    case LAYERMODE_ADD: return RunOpacity<Add32>(d, s, n, o);
    case LAYERMODE_MULTIPLY: return RunOpacity<Multiply32>(d, s, n, o, Select(kColourBytes, true));
    case LAYERMODE_SCREEN: return RunOpacity<Screen32>(d, s, n, o);
    default:
      if (o >= 255) return Run(d, s, n, Normal32<false>{Ops::Zero()}, WriteAll{});
      return Run(d, s, n, Normal32<true>{Ops::Set16(2 * o)}, WriteAll{});
  }
}

VIRELLE_SIMD_TARGET int BlendRow24Wide(std::uint8_t* d, const std::uint8_t* s, int n, int mode, int o,
                                       bool skipTransparent) {
  const WriteSome colour = Select(kColourBytes, skipTransparent);
  switch (mode) {
    case LAYERMODE_ADD: return RunOpacity<Add24>(d, s, n, o, colour);
    case LAYERMODE_MULTIPLY: return RunOpacity<Multiply24>(d, s, n, o, colour);
    case LAYERMODE_SCREEN: return RunOpacity<Screen24>(d, s, n, o, colour);
    default:
      if (o >= 255 && !skipTransparent) return 0;  // a plain copy: memcpy does it best
      if (o >= 255) return Run(d, s, n, Copy{}, Select(kPixelBytes, true));
      return Run(d, s, n, Normal24{Ops::Set16(2 * o)}, colour);
  }
}

VIRELLE_SIMD_TARGET int BlendRowColorKeyWide(std::uint8_t* d, const std::uint8_t* s, int n, int o, std::uint32_t key,
                                             bool skipTransparent) {
  const WriteSome write = Select(kColourBytes, skipTransparent, true, key);
  if (o >= 255) return Run(d, s, n, Copy{}, write);
  return Run(d, s, n, Normal24{Ops::Set16(2 * o)}, write);
}
