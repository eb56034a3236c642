// The OpenGL back end against the software back end. Tests that draw need a display
// with OpenGL (tests/e2e/gl_unit.sh runs them under Xvfb with Mesa); without one they
// are skipped.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>

#include "graphics/CGraphicRenderer.h"
#include "graphics/gl/CGlLayer.h"
#include "graphics/gl/CGlRenderer.h"
#include "graphics/gl/CGlSurface.h"
#include "graphics/soft/CSoftLayer.h"
#include "graphics/soft/CSoftRenderer.h"

using namespace virelle;

namespace {

// Every comparison scans kW x kH = 6144 pixels. An outliers fraction of 0.03 therefore allows 184
// pixels, and 0.08 allows 491.
constexpr int kW = 96, kH = 64;

// One window with an OpenGL context for the whole program.
SDL_Window* GlWindow() {
  // The static lambda runs once. If DISPLAY is unset or empty, or video setup or window creation
  // fails, every call returns nullptr and GlTest skips. Double buffering is requested before the
  // window is created, because SDL applies GL attributes to windows created after them.
  static SDL_Window* window = [] {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return static_cast<SDL_Window*>(nullptr);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return static_cast<SDL_Window*>(nullptr);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    return SDL_CreateWindow("gl test", 0, 0, kW, kH, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
  }();
  return window;
}

// Fills a surface with a smooth pattern: colour from position, alpha a ramp.
void Paint(ISurface& s, int seed) {
  s.Lock();
  for (int y = 0; y < s.GetHeight(); ++y) {
    std::uint8_t* p = s.GetLine(y);
    for (int x = 0; x < s.GetWidth(); ++x, p += s.GetBytesPerPixel()) {
      if (s.GetBytesPerPixel() == 1) {
        *p = static_cast<std::uint8_t>((x * 255) / std::max(1, s.GetWidth() - 1));
        continue;
      }
      // The seed shifts the first two channels, so the background (seed 100) and the layer (seed
      // 7) differ.
      p[0] = static_cast<std::uint8_t>(x * 9 + seed);
      p[1] = static_cast<std::uint8_t>(y * 11 + seed * 3);
      p[2] = static_cast<std::uint8_t>((x + y) * 5 + 40);
      // For a 40 x 30 image, x + 2y reaches 97 against a divisor of 100, so the fourth byte runs
      // from 0 to 247.
      p[3] = static_cast<std::uint8_t>(((x + 2 * y) * 255) / (s.GetWidth() + 2 * s.GetHeight()));
    }
  }
  s.Unlock();
}

// What a case sets on its layer and image.
struct Case {
  const char* name;
  int format;
  int w, h;
  std::function<void(CLayer&)> setup;
  int tolerance;       // largest per-channel difference allowed
  double outliers;     // fraction of pixels allowed beyond it (edges of transformed quads)
  bool withMask = false;
};

// Test names and failure messages show the case by its name.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Draws a background and one layer with a back end and captures the screen.
class BackEnd {
 public:
  virtual ~BackEnd() = default;
  virtual ISurfaceFactory& Surfaces() = 0;
  virtual ILayerFactory& Layers() = 0;
  virtual IGraphicRenderer& Renderer() = 0;

  // Both back ends run the same steps: a full-screen opaque background, then the case's layer over
  // it. Any difference between the captures comes only from the back end.
  void Draw(const Case& c, CSurface& out) {
    auto bgImage = Surfaces().Create();
    bgImage->Create(kW, kH, PIXELFORMAT_X8R8G8B8, 0);
    Paint(*bgImage, 100);
    auto bg = Layers().Create();
    bg->SetSurface(bgImage);
    auto image = Surfaces().Create();
    image->Create(c.w, c.h, c.format, 0);
    Paint(*image, 7);
    auto layer = Layers().Create();
    layer->SetSurface(image);
    if (c.withMask) {
      auto mask = Surfaces().Create();
      mask->Create(c.w, c.h, PIXELFORMAT_A8, 0);
      Paint(*mask, 0);
      layer->SetMask(mask);
    }
    // The setters live on CLayer. A reference dynamic_cast throws std::bad_cast if a factory's
    // layer is not a CLayer.
    c.setup(dynamic_cast<CLayer&>(*layer));
    Renderer().RenderStart();
    Renderer().Clear();
    CMatrix2D identity;
    // Rendered at full opacity with no transform. The background goes first so the layer blends
    // over it.
    bg->Render(identity, 255.0f);
    layer->Render(identity, 255.0f);
    Renderer().RenderEnd();
    Renderer().Capture(out);
  }
};

class SoftBackEnd : public BackEnd {
 public:
  // layers_ is built from renderer_, which works because renderer_ is declared first and so
  // constructed first.
  SoftBackEnd() : renderer_(std::make_shared<CSoftRenderer>()), layers_(renderer_) {
    RenderWindow window;
    window.width = kW;
    window.height = kH;
    renderer_->Init(window);
  }
  ISurfaceFactory& Surfaces() override { return surfaces_; }
  ILayerFactory& Layers() override { return layers_; }
  IGraphicRenderer& Renderer() override { return *renderer_; }

 private:
  std::shared_ptr<CSoftRenderer> renderer_;
  CSurfaceFactory surfaces_;
  CSoftLayerFactory layers_;
};

class GlBackEnd : public BackEnd {
 public:
  // surfaces_ and layers_ both take renderer_, which is declared before them and already
  // constructed.
  GlBackEnd() : renderer_(std::make_shared<CGlRenderer>()), surfaces_(renderer_), layers_(renderer_) {
    RenderWindow window;
    window.native = GlWindow();
    window.width = kW;
    window.height = kH;
    // Init returns true on failure. failed_ starts true and keeps the result for GlTest to check.
    failed_ = renderer_->Init(window);
  }
  bool Failed() const { return failed_; }
  ISurfaceFactory& Surfaces() override { return surfaces_; }
  ILayerFactory& Layers() override { return layers_; }
  IGraphicRenderer& Renderer() override { return *renderer_; }
  CGlRenderer& Gl() { return *renderer_; }

 private:
  std::shared_ptr<CGlRenderer> renderer_;
  CGlSurfaceFactory surfaces_;
  CGlLayerFactory layers_;
  bool failed_ = true;
};

struct Difference {
  int largest = 0;
  int beyond = 0;  // pixels beyond the tolerance
};

// Only the low three bytes are compared, so the alpha byte is ignored. Each pixel's worst channel
// difference is compared with the tolerance. Example: 0x102030 against 0x122031 gives differences
// 1, 0 and 2, so worst is 2, which is not counted at tolerance 2.
Difference Compare(CSurface& a, CSurface& b, int tolerance) {
  Difference d;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const std::uint32_t p = a.GetPixel(CPoint(x, y)), q = b.GetPixel(CPoint(x, y));
      int worst = 0;
      for (int i = 0; i < 3; ++i)
        worst = std::max(worst, std::abs(int((p >> (8 * i)) & 255) - int((q >> (8 * i)) & 255)));
      d.largest = std::max(d.largest, worst);
      if (worst > tolerance) ++d.beyond;
    }
  }
  return d;
}

class GlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP in SetUp skips the test body, leaving gl_ null.
    if (GlWindow() == nullptr) GTEST_SKIP() << "no display with OpenGL";
    gl_ = std::make_unique<GlBackEnd>();
    if (gl_->Failed()) GTEST_SKIP() << "no OpenGL context: " << gl_->Gl().GetLastError();
  }
  std::unique_ptr<GlBackEnd> gl_;
  SoftBackEnd soft_;
};

// Returns a setup that only places the layer. Cases call it first and then add their own settings.
auto At(int x, int y) {
  return [x, y](CLayer& l) {
    l.SetLeft(x);
    l.SetTop(y);
  };
}

// Tolerances: blending rounds differently (GL divides by 255 with rounding, the
// software loops shift by 8), so blended pixels may differ by a few levels; scaled and
// rotated layers are filtered by the GPU's bilinear sampler instead of the 8-bit
// weights, and the pixels along a rotated edge are covered by different rules.
const Case kCases[] = {
    {"opaque24", PIXELFORMAT_X8R8G8B8, 40, 30, At(5, 7), 0, 0.0},
    {"opaqueOffscreen", PIXELFORMAT_X8R8G8B8, 40, 30, At(-10, 50), 0, 0.0},
    {"alpha32", PIXELFORMAT_A8R8G8B8, 40, 30, At(20, 9), 2, 0.0},
    {"alpha32Half", PIXELFORMAT_A8R8G8B8, 40, 30,
     [](CLayer& l) { At(3, 4)(l); l.SetAlpha(128); }, 2, 0.0},
    {"opaque24Half", PIXELFORMAT_X8R8G8B8, 40, 30,
     [](CLayer& l) { At(3, 4)(l); l.SetAlpha(100); }, 2, 0.0},
    {"add24", PIXELFORMAT_X8R8G8B8, 40, 30,
     [](CLayer& l) { At(8, 8)(l); l.SetLayerMode(LAYERMODE_ADD); }, 2, 0.0},
    {"add32Half", PIXELFORMAT_A8R8G8B8, 40, 30,
     [](CLayer& l) { At(8, 8)(l); l.SetLayerMode(LAYERMODE_ADD); l.SetAlpha(160); }, 3, 0.0},
    {"multiply24", PIXELFORMAT_X8R8G8B8, 40, 30,
     [](CLayer& l) { At(8, 8)(l); l.SetLayerMode(LAYERMODE_MULTIPLY); }, 2, 0.0},
    {"multiply32Half", PIXELFORMAT_A8R8G8B8, 40, 30,
     [](CLayer& l) { At(8, 8)(l); l.SetLayerMode(LAYERMODE_MULTIPLY); l.SetAlpha(128); }, 3, 0.0},
    {"screen24", PIXELFORMAT_X8R8G8B8, 40, 30,
     [](CLayer& l) { At(8, 8)(l); l.SetLayerMode(LAYERMODE_SCREEN); }, 2, 0.0},
    {"screen32Half", PIXELFORMAT_A8R8G8B8, 40, 30,
     [](CLayer& l) { At(8, 8)(l); l.SetLayerMode(LAYERMODE_SCREEN); l.SetAlpha(200); }, 3, 0.0},
    {"colorKey", PIXELFORMAT_X8R8G8B8, 40, 30,
     [](CLayer& l) {
       At(8, 8)(l);
       // The key is the layer's own colour at pixel (3, 2), without the alpha byte. Pixels of that
       // colour drop out, and both back ends must agree exactly (tolerance 0).
       l.SetKeyColor(int(l.GetSurface()->GetPixel(CPoint(3, 2)) & 0xFFFFFF));
       l.SetLayerMode(LAYERMODE_COLORKEY);
     }, 0, 0.0},
    {"mask24", PIXELFORMAT_X8R8G8B8, 40, 30, At(8, 8), 2, 0.0, true},
    {"clip", PIXELFORMAT_A8R8G8B8, 40, 30,
     [](CLayer& l) { At(8, 8)(l); l.SetClip(CRect(5, 4, 20, 15, true)); }, 2, 0.0},
    {"mirrored", PIXELFORMAT_X8R8G8B8, 40, 30,
     [](CLayer& l) { At(8, 8)(l); l.SetReverseX(true); l.SetReverseY(true); }, 2, 0.0},
    {"scaled150", PIXELFORMAT_X8R8G8B8, 40, 30,
     [](CLayer& l) { At(4, 4)(l); l.SetXScale(0x18000); l.SetYScale(0x18000); }, 6, 0.08},
    {"rotated30", PIXELFORMAT_A8R8G8B8, 40, 30,
     [](CLayer& l) { At(30, 10)(l); l.SetAnchorX(20); l.SetAnchorY(15); l.SetRotate(30); }, 6, 0.03},
};

// Runs each Case from kCases through GlTest, so every parameter is skipped when there is no GL
// display.
class GlMatchesSoftware : public GlTest, public ::testing::WithParamInterface<Case> {};

TEST_P(GlMatchesSoftware, SameSceneSamePicture) {
  const Case& c = GetParam();
  CSurface expected, actual;
  soft_.Draw(c, expected);
  gl_->Draw(c, actual);
  ASSERT_EQ(actual.GetWidth(), kW);
  ASSERT_EQ(actual.GetHeight(), kH);
  const Difference d = Compare(expected, actual, c.tolerance);
  // The allowance is int(outliers * 6144): 184 pixels for rotated30, and 0 for cases with outliers
  // 0.0.
  EXPECT_LE(d.beyond, int(c.outliers * kW * kH)) << c.name << ": largest difference " << d.largest;
  // Setting GL_TEST_REPORT prints the measured figures even when the test passes.
  if (std::getenv("GL_TEST_REPORT")) std::printf("%s: largest %d beyond %d\n", c.name, d.largest, d.beyond);
}

// The generator makes each test name end in the case name, such as
// Cases/GlMatchesSoftware.SameSceneSamePicture/rotated30.
INSTANTIATE_TEST_SUITE_P(Cases, GlMatchesSoftware, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A scene of one opaque background and one translucent rotated layer on the GL back end.
struct GlScene {
  // The layer image is 30 x 20 with the alpha ramp from Paint. It sits at (20, 12) and is rotated
  // by 15.
  explicit GlScene(GlBackEnd& gl) : gl(gl) {
    auto bgImage = gl.Surfaces().Create();
    bgImage->Create(kW, kH, PIXELFORMAT_X8R8G8B8, 0);
    Paint(*bgImage, 50);
    bg = gl.Layers().Create();
    bg->SetSurface(bgImage);
    image = gl.Surfaces().Create();
    image->Create(30, 20, PIXELFORMAT_A8R8G8B8, 0);
    Paint(*image, 9);
    layer = gl.Layers().Create();
    layer->SetSurface(image);
    layer->SetLeft(20);
    layer->SetTop(12);
    layer->SetRotate(15);
  }
  // base defaults to the identity. ScreenAreaLeavesBlackBarsAndScalesTheScene passes a translate
  // and scale instead.
  void Frame(const CMatrix2D& base = CMatrix2D()) {
    gl.Renderer().RenderStart();
    gl.Renderer().Clear();
    bg->Render(base, 255.0f);
    layer->Render(base, 255.0f);
    gl.Renderer().RenderEnd();
  }
  GlBackEnd& gl;
  std::shared_ptr<ILayer> bg, layer;
  std::shared_ptr<ISurface> image;
};

bool SamePicture(CSurface& a, CSurface& b) {
  if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight()) return false;
  // Tolerance 0 means any difference in any colour channel fails.
  return Compare(a, b, 0).beyond == 0;
}

TEST_F(GlTest, UnchangedFrameIsNotDrawnAgainAndChangesAre) {
  GlScene scene(*gl_);
  scene.Frame();
  EXPECT_FALSE(gl_->Gl().LastFrameSkipped());
  scene.Frame();
  // Nothing changed since the last frame, so the renderer is expected to skip drawing it.
  EXPECT_TRUE(gl_->Gl().LastFrameSkipped());
  CSurface still;
  // Captured after a skipped frame, so the back buffer must still hold the first picture.
  gl_->Renderer().Capture(still);

  scene.layer->SetAlpha(200);
  scene.Frame();
  EXPECT_FALSE(gl_->Gl().LastFrameSkipped()) << "opacity change";
  scene.Frame();
  EXPECT_TRUE(gl_->Gl().LastFrameSkipped());

  // Pixels written into a shown image change the picture.
  scene.image->GetLine(3)[5] ^= 0xFF;
  // The write goes through GetLine's row pointer, and the next frame must be drawn again.
  scene.Frame();
  EXPECT_FALSE(gl_->Gl().LastFrameSkipped()) << "image rewritten";

  // Reading pixels (a hit test) does not.
  scene.Frame();
  (void)scene.image->GetPixel(CPoint(1, 1));
  // The Frame before the GetPixel call drew nothing new. This one shows that a read alone does not
  // force a redraw.
  scene.Frame();
  EXPECT_TRUE(gl_->Gl().LastFrameSkipped()) << "a pixel read";

  CSurface after;
  gl_->Renderer().Capture(after);
  // The alpha change and the flipped byte must leave a picture different from the first one.
  EXPECT_FALSE(SamePicture(still, after));
}

TEST_F(GlTest, LostContextIsRecreatedAndTheSamePictureDrawn) {
  GlScene scene(*gl_);
  auto target = gl_->Surfaces().Create();
  // Create returns false on success. The target exists before the context is replaced, so its
  // return afterwards can be checked.
  ASSERT_FALSE(target->Create(16, 16, PIXELFORMAT_A8R8G8B8, SURFACE_RENDER_TARGET));
  scene.Frame();
  CSurface before;
  gl_->Renderer().Capture(before);

  // GetGeneration changes when RecreateContext builds a new context.
  const std::uint64_t generation = gl_->Gl().GetGeneration();
  ASSERT_FALSE(gl_->Gl().RecreateContext()) << gl_->Gl().GetLastError();
  EXPECT_NE(gl_->Gl().GetGeneration(), generation);
  scene.Frame();
  // The first frame after recreation is drawn, not skipped, and must match the picture from
  // before.
  EXPECT_FALSE(gl_->Gl().LastFrameSkipped());
  CSurface after;
  gl_->Renderer().Capture(after);
  EXPECT_TRUE(SamePicture(before, after));
  // The render target comes back with the new context.
  EXPECT_NE(static_cast<CGlSurface&>(*target).Framebuffer(), 0u);
}

TEST_F(GlTest, RenderTargetHoldsWhatWasDrawnIntoIt) {
  // Draw the scene into a target, then show the target: the same picture as drawing directly.
  GlScene scene(*gl_);
  scene.Frame();
  CSurface direct;
  gl_->Renderer().Capture(direct);

  auto target = gl_->Surfaces().Create();
  ASSERT_FALSE(target->Create(kW, kH, PIXELFORMAT_X8R8G8B8, SURFACE_RENDER_TARGET));
  // A render target has no rows in memory: GetLine gives nullptr and GetPixel gives 0xFFFFFFFF.
  EXPECT_EQ(target->GetLine(0), nullptr);
  EXPECT_EQ(target->GetPixel(CPoint(0, 0)), 0xFFFFFFFFu);
  auto shown = gl_->Layers().Create();
  shown->SetSurface(target);

  gl_->Renderer().RenderStart();
  // Between this call and SetRenderTarget(nullptr), the layers draw into target instead of the
  // screen.
  gl_->Renderer().SetRenderTarget(target);
  EXPECT_EQ(gl_->Renderer().GetRenderTarget(), target);
  target->Clear();
  CMatrix2D identity;
  scene.bg->Render(identity, 255.0f);
  scene.layer->Render(identity, 255.0f);
  gl_->Renderer().SetRenderTarget(nullptr);
  // Back on the screen, the opaque target covers the whole 96 x 64 screen, so its picture alone
  // makes up the capture.
  shown->Render(identity, 255.0f);
  gl_->Renderer().RenderEnd();
  CSurface viaTarget;
  gl_->Renderer().Capture(viaTarget);
  EXPECT_TRUE(SamePicture(direct, viaTarget));
}

TEST_F(GlTest, PowerOfTwoTexturesDrawTheSamePicture) {
  GlScene plain(*gl_);
  plain.Frame();
  CSurface expected;
  gl_->Renderer().Capture(expected);

  gl_->Gl().SetRequirePowerOfTwo(true);
  GlScene padded(*gl_);
  auto& image = static_cast<CGlSurface&>(*padded.image);
  // With power-of-two textures required, the 30 x 20 image gets a 32 x 32 texture, and 300 x 200
  // gets 512 x 256. The picture must still match, so the padding must never show.
  EXPECT_EQ(image.GetTextureWidth(), 32);
  EXPECT_EQ(image.GetTextureHeight(), 32);
  auto odd = gl_->Surfaces().Create();
  odd->Create(300, 200, PIXELFORMAT_X8R8G8B8, 0);
  EXPECT_EQ(static_cast<CGlSurface&>(*odd).GetTextureWidth(), 512);
  EXPECT_EQ(static_cast<CGlSurface&>(*odd).GetTextureHeight(), 256);
  padded.Frame();
  CSurface actual;
  gl_->Renderer().Capture(actual);
  EXPECT_TRUE(SamePicture(expected, actual));
}

TEST_F(GlTest, ScreenAreaLeavesBlackBarsAndScalesTheScene) {
  // A 48 x 32 logical screen fitted into the 96 x 64 back buffer at half width: bars left and right.
  GlScene scene(*gl_);
  // The scene is drawn into columns 24..71. The base matrix moves it right by 24 and halves its
  // width, so 96 logical columns fit into 48.
  gl_->Gl().SetScreenArea(24, 0, 48, 64);
  CMatrix2D base;
  base.Translate(24.0f, 0.0f);
  base.Scale(0.5f, 1.0f);
  scene.Frame(base);
  CSurface shot;
  gl_->Renderer().Capture(shot);
  // Rows 0, 7, ..., 63 are checked. Columns 0 and 23 lie left of the area and column 72 is the
  // first one right of it, all black. Column 30 lies inside.
  for (int y = 0; y < kH; y += 7) {
    EXPECT_EQ(shot.GetPixel(CPoint(0, y)) & 0xFFFFFF, 0u) << y;
    EXPECT_EQ(shot.GetPixel(CPoint(23, y)) & 0xFFFFFF, 0u) << y;
    EXPECT_EQ(shot.GetPixel(CPoint(72, y)) & 0xFFFFFF, 0u) << y;
    EXPECT_NE(shot.GetPixel(CPoint(30, y)) & 0xFFFFFF, 0u) << y;
  }
}

}  // namespace

// Selection needs no display: without a GL window the composite falls back.
TEST(GlSelection, CompositeFallsBackToSoftwareWithoutAGlWindow) {
  auto gl = std::make_shared<CGlRenderer>();
  auto soft = std::make_shared<CSoftRenderer>();
  CGraphicRenderer renderer;
  // GL is added first (index 0) and software second (index 1).
  ASSERT_FALSE(renderer.AddBackEnd(gl, std::make_shared<CGlSurfaceFactory>(gl), std::make_shared<CGlLayerFactory>(gl)));
  ASSERT_FALSE(renderer.AddBackEnd(soft, std::make_shared<CSurfaceFactory>(), std::make_shared<CSoftLayerFactory>(soft)));
  RenderWindow window;
  window.width = 32;
  window.height = 24;
  // The window has no native GL window, so GL setup fails. Init still succeeds by selecting the
  // software back end at index 1, and GL's last error says why.
  ASSERT_FALSE(renderer.Init(window));
  EXPECT_EQ(renderer.GetActiveIndex(), 1);
  EXPECT_FALSE(gl->GetLastError().empty());
  EXPECT_FALSE(gl->IsReady());
  EXPECT_EQ(renderer.GetWidth(), 32);
  // A GL surface made without a context keeps its pixels; a render target cannot be made.
  CGlSurface memory(gl);
  EXPECT_FALSE(memory.Create(4, 4, PIXELFORMAT_A8R8G8B8, 0));
  EXPECT_NE(memory.GetLine(0), nullptr);
  // Without a context, a render target cannot be created, and Create reports failure.
  EXPECT_TRUE(CGlSurface(gl).Create(4, 4, PIXELFORMAT_X8R8G8B8, SURFACE_RENDER_TARGET));
  EXPECT_TRUE(CGlSurface(gl).Create(4, 4, 3, 0));
}
