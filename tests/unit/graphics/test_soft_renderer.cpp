/*
 * Checks the software back end pixel by pixel: CSoftLayer blend modes and opacities against the
 * reference formulas in RefBlend, the colour key, mirror, rotation, clip and mask, bilinear
 * scaling, reuse of the transformed copy, render targets and capture through CGraphicRenderer, and
 * CLayer hit testing. Scene builds a renderer whose screen holds a position-dependent pattern, and
 * it hands out layers that draw onto that screen. MakeImage supplies sources whose colour and
 * alpha bytes vary with the pixel index. Most tests capture the screen before Render. They then
 * compare each covered pixel with the expected mix of captured and source bytes, and each
 * uncovered pixel with the capture unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "graphics/CGraphicRenderer.h"
#include "graphics/soft/CSoftLayer.h"
#include "graphics/soft/CSoftRenderer.h"

using namespace virelle;

namespace {

// Reference blend of one colour byte, written from the blend tables.
int RefBlend(int mode, bool srcAlpha, int o, int d, int s, int a) {
  // Mode 0 moves d toward s, mode 1 adds with a ceiling of 255, mode 2 multiplies, and mode 4 adds
  // t and takes back t * d / 256. Below full opacity the source term is first multiplied by o and
  // shifted right 8. Example, mode 0 with alpha: d = 100, s = 200, a = 128 gives 100 + (100 * 128
  // >> 8) = 150.
  auto clamp = [](int x) { return std::min(255, x); };
  if (srcAlpha) {
    if (o == 255) {
      switch (mode) {
        // (s - d) can be negative, and >> then rounds down: d = 200, s = 100, a = 1 gives 199, not
        // 200.
        case 0: return d + (((s - d) * a) >> 8);
        case 1: return clamp(d + s * a / 256);
        case 2: return (d * (255 - (((255 - s) * a) >> 8))) >> 8;
        // t is s weighted by alpha. For d = 128, s = 255, a = 255, t is 254 and the result is 128
        // + 254 - 127 = 255.
        case 4: { int t = s * a / 256; return clamp(d + t - t * d / 256); }
      }
    } else {
      switch (mode) {
        case 0: return d + ((((o * (s - d)) >> 8) * a) >> 8);
        case 1: return clamp(d + ((((o * s) >> 8) * a) >> 8));
        case 2: return (d * (255 - ((((o * (255 - s)) >> 8) * a) >> 8))) >> 8;
        case 4: { int t = (((o * s) >> 8) * a) >> 8; return clamp(d + t - ((t * d) >> 8)); }
      }
    }
  } else {
    if (o == 255) {
      switch (mode) {
        // Without source alpha at full opacity, mode 0 copies the source byte as it is.
        case 0: return s;
        case 1: return clamp(d + s);
        case 2: return (d * s) >> 8;
        case 4: return clamp(d + s - s * d / 256);
      }
    } else {
      switch (mode) {
        case 0: return d + ((o * (s - d)) >> 8);
        case 1: return clamp(d + ((o * s) >> 8));
        case 2: return (d * (255 - ((o * (255 - s)) >> 8))) >> 8;
        case 4: { int t = (o * s) >> 8; return clamp(d + t - ((t * d) >> 8)); }
      }
    }
  }
  // Only modes 0, 1, 2 and 4 have formulas; any other mode fails the test.
  ADD_FAILURE() << "mode " << mode;
  return 0;
}

std::uint32_t Px(ISurface& s, int x, int y) { return s.GetPixel(CPoint(x, y)); }
// Bytes 0 to 2 are the colour bytes and byte 3 is the alpha, as the tests below use them.
int Byte(std::uint32_t p, int i) { return static_cast<int>((p >> (8 * i)) & 255); }

void Put(ISurface& s, int x, int y, std::uint32_t v) {
  // Writes the low GetBytesPerPixel bytes of v, low first. That is one byte for an A8 mask, and
  // all four bytes, alpha included, for 32-bit formats even when the format carries no alpha.
  std::uint8_t* p = s.GetLine(y) + x * s.GetBytesPerPixel();
  for (int i = 0; i < s.GetBytesPerPixel(); ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A varied image: the colour bytes cover dark, mid and bright values, alpha
// includes 0, 255 and partial values.
std::shared_ptr<CSurface> MakeImage(int format, int w, int h) {
  auto s = std::make_shared<CSurface>();
  s->Create(w, h, format, 0);
  // Alpha cycles with the pixel index i = y * w + x, so a 3-wide image has 0, 255, 128 on row 0
  // and 1, 200, 77 on row 1.
  const std::uint32_t alphas[] = {0, 255, 128, 1, 200, 77};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int i = y * w + x;
      // Pixel 0 gets b 7, g 200, r 255; the multipliers spread neighbouring pixels across dark,
      // mid and bright values.
      const std::uint32_t b = (i * 53 + 7) & 255, g = (i * 97 + 200) & 255, r = (255 - i * 31) & 255;
      Put(*s, x, y, b | g << 8 | r << 16 | alphas[i % 6] << 24);
    }
  return s;
}

struct Scene {
  std::shared_ptr<CSoftRenderer> renderer = std::make_shared<CSoftRenderer>();
  Scene(int w, int h) {
    // Init with a null window must succeed. Every screen pixel then gets alpha 0x5A, so a test can
    // tell whether a draw kept or replaced the alpha byte.
    EXPECT_FALSE(renderer->Init(RenderWindow{nullptr, w, h}));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        Put(*renderer, x, y, static_cast<std::uint32_t>(((x * 40 + 10) & 255) | ((y * 90 + 30) & 255) << 8 |
                                                        ((x * y * 50 + 128) & 255) << 16 | 0x5A000000u));
  }
  // Each layer draws onto this scene's renderer.
  std::shared_ptr<CSoftLayer> Layer(std::shared_ptr<ISurface> surface) {
    auto layer = std::make_shared<CSoftLayer>(renderer);
    layer->SetSurface(std::move(surface));
    return layer;
  }
};

}  // namespace

TEST(SoftBlend, EveryModeAndOpacityMatchesTheTables) {
  for (int format : {PIXELFORMAT_X8R8G8B8, PIXELFORMAT_A8R8G8B8})
    for (int mode : {0, 1, 2, 4})
      for (int o : {255, 128, 37}) {
        Scene scene(12, 4);  // rows long enough for the four-pixel loops and their tails
        CSurface before;
        scene.renderer->Capture(before);
        auto image = MakeImage(format, 9, 2);
        auto layer = scene.Layer(image);
        layer->SetLeft(1);
        layer->SetTop(1);
        layer->SetLayerMode(mode);
        layer->Render(CMatrix2D(), static_cast<float>(o));
        for (int y = 0; y < 4; ++y)
          for (int x = 0; x < 12; ++x) {
            const std::uint32_t d = Px(before, x, y), got = Px(*scene.renderer, x, y);
            // The 9x2 image at left 1, top 1 covers columns 1 to 9 of rows 1 and 2; every other
            // pixel must equal the capture.
            const bool covered = x >= 1 && x < 10 && y >= 1 && y < 3;
            if (!covered) {
              ASSERT_EQ(got, d);
              continue;
            }
            const std::uint32_t s = Px(*image, x - 1, y - 1);
            const int a = Byte(s, 3);
            const bool srcAlpha = format == PIXELFORMAT_A8R8G8B8;
            // A 32-bit source pixel with alpha 0 leaves the whole destination pixel untouched,
            // alpha byte included.
            if (srcAlpha && a == 0) {
              ASSERT_EQ(got, d) << "alpha 0 skipped";
              continue;
            }
            for (int i = 0; i < 3; ++i)
              ASSERT_EQ(Byte(got, i), RefBlend(mode, srcAlpha, o, Byte(d, i), Byte(s, i), a))
                  << "format " << format << " mode " << mode << " o " << o << " at " << x << "," << y << " byte " << i;
            // Only a source without alpha, drawn in mode 0 at full opacity, replaces the alpha
            // byte, using the one MakeImage wrote. Every other case keeps the screen's 0x5A.
            const int expectedAlpha = (!srcAlpha && mode == 0 && o == 255) ? Byte(s, 3) : Byte(d, 3);
            ASSERT_EQ(Byte(got, 3), expectedAlpha);
          }
      }
}

TEST(SoftBlend, ColourKeySkipsKeyPixelsAndOpacityRounds) {
  for (int o : {255, 100}) {
    Scene scene(3, 2);
    CSurface before;
    scene.renderer->Capture(before);
    auto image = MakeImage(PIXELFORMAT_A8R8G8B8, 3, 2);
    // The key is the colour of image pixel (1, 0); any other pixel with the same colour bytes is
    // skipped too.
    const std::uint32_t key = Px(*image, 1, 0) & 0xFFFFFF;
    auto layer = scene.Layer(image);
    layer->SetLayerMode(LAYERMODE_COLORKEY);
    layer->SetKeyColor(static_cast<int>(key));
    layer->Render(CMatrix2D(), static_cast<float>(o));
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) {
        const std::uint32_t d = Px(before, x, y), s = Px(*image, x, y), got = Px(*scene.renderer, x, y);
        if ((s & 0xFFFFFF) == key) {
          EXPECT_EQ(got, d);
          continue;
        }
        for (int i = 0; i < 3; ++i) {
          // Away from the key, source alpha is not used. Full opacity copies the colour bytes, and
          // lower opacity moves d toward s by o >> 8: o = 100, d = 0, s = 200 gives 78.
          const int expected = o == 255 ? Byte(s, i) : Byte(d, i) + ((o * (Byte(s, i) - Byte(d, i))) >> 8);
          EXPECT_EQ(Byte(got, i), expected) << x << "," << y;
        }
        EXPECT_EQ(Byte(got, 3), Byte(d, 3));
      }
  }
  // 254.6 rounds to 255: the opaque 24-bit path copies whole pixels.
  Scene scene(3, 2);
  auto image = MakeImage(PIXELFORMAT_X8R8G8B8, 3, 2);
  scene.Layer(image)->Render(CMatrix2D(), 254.6f);
  EXPECT_EQ(Px(*scene.renderer, 2, 1), Px(*image, 2, 1));
}

TEST(SoftTransform, MirrorRotationClipAndMaskArePixelExact) {
  auto image = MakeImage(PIXELFORMAT_X8R8G8B8, 3, 2);
  // setup places and transforms the layer. w and h bound the drawn area at the top left of the 4x4
  // screen. source names the image pixel expected at each screen pixel.
  struct Case {
    const char* name;
    void (*setup)(CSoftLayer&);
    int w, h;                                 // size of the drawn result
    void (*source)(int x, int y, int& sx, int& sy);  // which image pixel lands on (x, y)
  };
  const Case cases[] = {
      // Mirrored about x = 0, shifted back into view by left = 3.
      {"mirror x", [](CSoftLayer& l) { l.SetLeft(3); l.SetReverseX(true); }, 3, 2,
       [](int x, int y, int& sx, int& sy) { sx = 2 - x; sy = y; }},
      // 90 degrees clockwise about (0, 0), shifted back into view by left = 2.
      {"rotate 90", [](CSoftLayer& l) { l.SetLeft(2); l.SetRotate(90); }, 2, 3,
       [](int x, int y, int& sx, int& sy) { sx = y; sy = 1 - x; }},
      {"rotate 180", [](CSoftLayer& l) { l.SetLeft(3); l.SetTop(2); l.SetRotate(180); }, 3, 2,
       [](int x, int y, int& sx, int& sy) { sx = 2 - x; sy = 1 - y; }},
      {"clip", [](CSoftLayer& l) { l.SetClip(CRect(1, 0, 2, 2, true)); }, 2, 2,
       [](int x, int y, int& sx, int& sy) { sx = x + 1; sy = y; }},
      {"clip mirror y", [](CSoftLayer& l) { l.SetClip(CRect(1, 1, 2, 1, true)); l.SetTop(1); l.SetReverseY(true); }, 2, 1,
       [](int x, int y, int& sx, int& sy) { sx = x + 1; sy = 1 - y; }},
  };
  for (const Case& c : cases) {
    Scene scene(4, 4);
    // Pixels outside the drawn area must still show this fill colour.
    scene.renderer->Fill(0xFF102030u);
    auto layer = scene.Layer(image);
    c.setup(*layer);
    layer->Render(CMatrix2D(), 255);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        const std::uint32_t got = Px(*scene.renderer, x, y) & 0xFFFFFF;
        if (x < c.w && y < c.h) {
          int sx, sy;
          c.source(x, y, sx, sy);
          ASSERT_EQ(got, Px(*image, sx, sy) & 0xFFFFFF) << c.name << " at " << x << "," << y;
        } else {
          ASSERT_EQ(got, 0x102030u) << c.name << " outside at " << x << "," << y;
        }
      }
  }

  // A mask turns a 24-bit image into one with alpha = mask value.
  Scene scene(3, 2);
  auto mask = std::make_shared<CSurface>();
  mask->Create(3, 2, PIXELFORMAT_A8, 0);
  mask->Fill(128);
  Put(*mask, 0, 0, 0);
  Put(*mask, 2, 1, 255);
  auto layer = scene.Layer(image);
  layer->SetMask(mask);
  ASSERT_EQ(layer->GetMask(), mask);
  CSurface before;
  scene.renderer->Capture(before);
  layer->Render(CMatrix2D(), 255);
  ASSERT_EQ(layer->GetTransformedSurface()->GetFormat(), PIXELFORMAT_A8R8G8B8);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      const int m = static_cast<int>(Px(*mask, x, y));
      // The mask value is stretched to alpha as 255 * (m + 1) >> 8, so m = 0 gives 0, 128 gives
      // 128 and 255 gives 255.
      const int a = 255 * (m + 1) >> 8;
      EXPECT_EQ(Byte(Px(*layer->GetTransformedSurface(), x, y), 3), a);
      for (int i = 0; i < 3; ++i) {
        const int d = Byte(Px(before, x, y), i);
        // Alpha 0 leaves the screen byte as it was; otherwise the masked pixel blends as a mode 0
        // source with alpha a.
        const int expected = a == 0 ? d : RefBlend(0, true, 255, d, Byte(Px(*image, x, y), i), a);
        EXPECT_EQ(Byte(Px(*scene.renderer, x, y), i), expected);
      }
    }
  // Masks of the wrong format or size are ignored.
  auto wrong = std::make_shared<CSurface>();
  wrong->Create(2, 2, PIXELFORMAT_A8, 0);
  // A 2x2 mask does not fit the 3x2 image, so the earlier mask stays in place.
  layer->SetMask(wrong);
  EXPECT_EQ(layer->GetMask(), mask);
}

TEST(SoftTransform, ScaledCopyUsesCentreSamplingAndBilinearWeights) {
  auto image = MakeImage(PIXELFORMAT_A8R8G8B8, 3, 2);
  Scene scene(6, 4);
  auto layer = scene.Layer(image);
  // 0x20000 doubles each axis, as the 6x4 copy checked next shows.
  layer->SetXScale(0x20000);
  layer->SetYScale(0x20000);
  layer->Render(CMatrix2D(), 255);
  auto copy = layer->GetTransformedSurface();
  ASSERT_EQ(copy->GetWidth(), 6);
  ASSERT_EQ(copy->GetHeight(), 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      // Independent reference: the centre of (x, y) maps to ((x + .5) / 2, (y + .5) / 2).
      const double u = (x + 0.5) / 2 - 0.5, v = (y + 0.5) / 2 - 0.5;
      const int bx = static_cast<int>(std::floor(u)), by = static_cast<int>(std::floor(v));
      const int fx = static_cast<int>(std::lround((u - bx) * 65536)) >> 8 & 255;
      const int fy = static_cast<int>(std::lround((v - by) * 65536)) >> 8 & 255;
      for (int i = 0; i < 4; ++i) {
        int expected;
        // Only pixels whose four neighbours lie inside the image are blended, which means columns
        // 1 to 4 of rows 1 and 2. All other pixels take source pixel (x / 2, y / 2). For x = y =
        // 1, u = v = 0.25 gives fx = fy = 64 and weights 144, 49, 49, 17, and each product is
        // shifted right 8 on its own.
        if (bx >= 0 && by >= 0 && bx + 1 < 3 && by + 1 < 2) {
          const int w[4] = {((255 - fx) * (256 - fy) >> 8) + 1, (fx * (256 - fy) >> 8) + 1,
                            ((255 - fx) * (fy + 1) >> 8) + 1, (fx * (fy + 1) >> 8) + 1};
          expected = (Byte(Px(*image, bx, by), i) * w[0] >> 8) + (Byte(Px(*image, bx + 1, by), i) * w[1] >> 8) +
                     (Byte(Px(*image, bx, by + 1), i) * w[2] >> 8) + (Byte(Px(*image, bx + 1, by + 1), i) * w[3] >> 8);
        } else {
          expected = Byte(Px(*image, x / 2, y / 2), i);
        }
        ASSERT_EQ(Byte(Px(*copy, x, y), i), expected) << x << "," << y << " byte " << i;
      }
    }
}

TEST(SoftTransform, RotatedOpaqueLayerHasTransparentCornersAndMovesWithoutRebuild) {
  auto image = std::make_shared<CSurface>();
  image->Create(8, 8, PIXELFORMAT_X8R8G8B8, 0);
  image->Fill(0xFFFFFFFFu);
  Scene scene(16, 16);
  scene.renderer->Fill(0xFF0000FFu);
  auto layer = scene.Layer(image);
  layer->SetLeft(4);
  layer->SetTop(4);
  layer->SetAnchorX(4);
  layer->SetAnchorY(4);
  layer->SetRotate(45);
  layer->Render(CMatrix2D(), 255);
  auto copy = layer->GetTransformedSurface();
  // Rotation turns the opaque image into a copy with alpha, so the corners outside the rotated
  // square are transparent rather than black.
  ASSERT_EQ(copy->GetFormat(), PIXELFORMAT_A8R8G8B8);
  EXPECT_EQ(Byte(Px(*copy, 0, 0), 3), 0);
  const CRect bounds = layer->GetBounds();
  EXPECT_EQ(Px(*scene.renderer, bounds.GetLeft(), bounds.GetTop()), 0xFF0000FFu);  // background, not black
  // The centre is white up to the rounding of the 8-bit bilinear weights.
  for (int i = 0; i < 3; ++i) EXPECT_GE(Byte(Px(*scene.renderer, 8, 8), i), 252);

  // Moving the layer alone reuses the transformed copy and shifts the bounds by the same pixel;
  // changing the angle builds a new copy.
  layer->SetLeft(5);
  layer->Render(CMatrix2D(), 255);
  EXPECT_EQ(layer->GetTransformedSurface(), copy);
  EXPECT_EQ(layer->GetBounds().GetLeft(), bounds.GetLeft() + 1);
  layer->SetRotate(30);
  layer->Render(CMatrix2D(), 255);
  EXPECT_NE(layer->GetTransformedSurface(), copy);
}

TEST(SoftRenderer, RenderTargetCaptureAndComposite) {
  auto renderer = std::make_shared<CSoftRenderer>();
  CGraphicRenderer composite;
  // The call with a null surface factory returns true, and so does the repeat with the same
  // renderer; only the second call returns false.
  EXPECT_TRUE(composite.AddBackEnd(renderer, nullptr, std::make_shared<CSoftLayerFactory>(renderer)));
  EXPECT_FALSE(composite.AddBackEnd(renderer, std::make_shared<CSurfaceFactory>(),
                                    std::make_shared<CSoftLayerFactory>(renderer)));
  EXPECT_TRUE(composite.AddBackEnd(renderer, std::make_shared<CSurfaceFactory>(),
                                   std::make_shared<CSoftLayerFactory>(renderer)));
  // Before Init no back end is active and the width reads 0.
  EXPECT_EQ(composite.GetActiveIndex(), -1);
  EXPECT_EQ(composite.GetWidth(), 0);
  ASSERT_FALSE(composite.Init(RenderWindow{nullptr, 4, 3}));
  EXPECT_EQ(composite.GetActiveRenderer(), renderer);
  EXPECT_EQ(composite.GetWidth(), 4);

  int presented = 0;
  // The presenter receives each finished frame; one RenderEnd of the 4-wide screen adds 4.
  renderer->SetPresenter([&](CSurface& frame) { presented += frame.GetWidth(); });
  auto layer = composite.GetLayerFactory()->Create();
  auto image = MakeImage(PIXELFORMAT_X8R8G8B8, 2, 2);
  layer->SetSurface(image);
  auto target = composite.GetSurfaceFactory()->Create();
  target->Create(2, 2, PIXELFORMAT_X8R8G8B8, SURFACE_RENDER_TARGET);
  // While a target is set, Render draws into it, so the screen at (1, 1) keeps its 0.
  composite.SetRenderTarget(target);
  layer->Render(CMatrix2D(), 255);
  EXPECT_EQ(Px(*target, 1, 1), Px(*image, 1, 1));
  EXPECT_EQ(Px(*renderer, 1, 1), 0u);
  composite.SetRenderTarget(nullptr);
  layer->SetLeft(2);
  layer->Render(CMatrix2D(), 255);  // half off the right edge: clipped
  composite.RenderEnd();
  EXPECT_EQ(presented, 4);
  CSurface shot;
  composite.Capture(shot);
  EXPECT_EQ(shot.GetFormat(), PIXELFORMAT_X8R8G8B8);
  // With left 2, column 3 shows image column 1. Column 1 was never drawn on screen and stays 0.
  EXPECT_EQ(Px(shot, 3, 0), Px(*image, 1, 0));
  EXPECT_EQ(Px(shot, 1, 0), 0u);
}

TEST(Layer, HitTestWithClipAndThreshold) {
  auto image = MakeImage(PIXELFORMAT_A8R8G8B8, 3, 2);  // alpha row 0: 0, 255, 128
  CLayer layer;
  layer.SetSurface(image);
  layer.SetLeft(10);
  layer.Update(CMatrix2D(), 255);
  EXPECT_TRUE(layer.HitTestAt(10, 0));  // threshold 0: the whole rectangle
  EXPECT_TRUE(layer.HitTestAt(9, 0));   // maps to -0.5, truncated to column 0
  // x = 8 maps to -1.5, outside the image; x = 13 maps to column 3, past the 3-wide image.
  EXPECT_FALSE(layer.HitTestAt(8, 0));
  EXPECT_FALSE(layer.HitTestAt(13, 0));
  // With threshold 128, column 0 (alpha 0) misses while column 2 (alpha 128) hits, so an alpha
  // equal to the threshold counts as a hit.
  layer.SetClickableThreshold(128);
  EXPECT_FALSE(layer.HitTestAt(10, 0));
  EXPECT_TRUE(layer.HitTestAt(11, 0));
  EXPECT_TRUE(layer.HitTestAt(12, 0));
  // The clip narrows the layer to image column 1. x = 11 falls past the 1-wide clip, and GetWidth
  // reports the clip width.
  layer.SetClip(CRect(1, 0, 1, 2, true));
  EXPECT_TRUE(layer.HitTestAt(10, 0));  // clip-relative (0, 0) is image (1, 0)
  EXPECT_FALSE(layer.HitTestAt(11, 0));
  EXPECT_EQ(layer.GetWidth(), 1);
}
