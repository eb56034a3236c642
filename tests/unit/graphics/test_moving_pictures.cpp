// Flipbooks (CAnimationLayer and the "anime" tag) and .mja movies (CMja and the
// "video" tag with "id"), on the software back end with the engine clock set by hand.
#include <filesystem>
#include <fstream>

#include "../interpreter/ScriptFixture.h"
#include "SoftContext.h"
#include "graphics/CAnimationLayer.h"
#include "graphics/CMja.h"
#include "graphics/CPng.h"
#include "graphics/CTagHistory.h"
#include "graphics/EngineClock.h"
#include "graphics/GraphicsTags.h"
#include "graphics/MjaWriter.h"
#include "graphics/MovieTags.h"
#include "graphics/Tween.h"
#include "graphics/soft/CSoftLayer.h"

namespace virelle {
namespace {

// A display object that says when it is drawn.
class CProbe : public CDisplayObject {
 public:
  explicit CProbe(int id, int* drawn) : id_(id), drawn_(drawn) {}
  int GetWidth() const override { return 10 * id_; }

 protected:
  void OnRender(const CMatrix2D&, float, int) override { *drawn_ = id_; }

 private:
  int id_;
  int* drawn_;
};

// Which probe the animation draws at `elapsed` ms after its start (0: none).
int DrawnAt(CAnimationLayer& animation, std::uint32_t start, std::uint32_t elapsed, int& drawn) {
  drawn = 0;
  SetEngineNow(start + elapsed);
  animation.Render(CMatrix2D(), 255.0f);
  return drawn;
}

TEST(AnimationLayer, ShowsTheFrameDueAndStartsOverAtTheLoopEnd) {
  int drawn = 0;
  SetEngineNow(5000);
  CAnimationLayer looped;
  looped.SetFirst(std::make_shared<CProbe>(1, &drawn));
  looped.AddFrame(std::make_shared<CProbe>(2, &drawn), 100);
  looped.AddFrame(nullptr, 200);
  EXPECT_EQ(looped.GetWidth(), 10);  // the frame at time 0 gives the size
  // Elapsed times are visited in order, as frames would be: the loop end moves the start.
  const std::vector<std::pair<std::uint32_t, int>> cycle = {
      {0, 1}, {99, 1}, {100, 2}, {199, 2}, {200, 1}, {299, 1}, {300, 2}, {1000, 1}, {1150, 2}, {90000, 1}};
  for (const auto& [elapsed, expected] : cycle) EXPECT_EQ(DrawnAt(looped, 5000, elapsed, drawn), expected) << elapsed;

  // Without a loop end nothing is drawn after the last entry's time.
  SetEngineNow(5000);
  CAnimationLayer open;
  open.SetFirst(std::make_shared<CProbe>(1, &drawn));
  open.AddFrame(std::make_shared<CProbe>(2, &drawn), 100);
  EXPECT_EQ(DrawnAt(open, 5000, 50, drawn), 1);
  EXPECT_EQ(DrawnAt(open, 5000, 100, drawn), 0);
  EXPECT_EQ(DrawnAt(open, 5000, 5000, drawn), 0);

  // A loop end at time 0 would start over without end: nothing is drawn, and it returns.
  open.AddFrame(nullptr, 0);
  EXPECT_EQ(DrawnAt(open, 5000, 50, drawn), 0);
  EXPECT_EQ(open.GetWidth(), 0);

  // A clone keeps the frames and the start time.
  auto copy = std::dynamic_pointer_cast<CAnimationLayer>(looped.Clone(true));
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->GetFrames().size(), 3u);
  EXPECT_EQ(copy->GetStartTime(), looped.GetStartTime());
}

// ---------------------------------------------------------------- .mja files

// Flat colours, one per frame, far apart so JPEG loss cannot confuse them.
const std::uint32_t kColours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0xFFFFFF, 0x000000};

std::vector<std::uint8_t> MakeMja(int frames, std::uint32_t fps, bool alpha) {
  CMjaWriter writer(fps, alpha, 90);
  for (int i = 0; i < frames; ++i) {
    CSurface frame;
    frame.Create(16, 8, alpha ? PIXELFORMAT_A8R8G8B8 : PIXELFORMAT_X8R8G8B8, 0);
    frame.Fill((alpha ? std::uint32_t(i * 30) << 24 : 0xFF000000u) | kColours[i % 8]);
    EXPECT_FALSE(writer.AddFrame(frame));
  }
  return writer.GetBytes();
}

// Which of kColours a pixel is nearest to.
int ColourIndex(std::uint32_t pixel) {
  int best = -1, bestDistance = 1 << 30;
  for (int i = 0; i < 8; ++i) {
    int d = 0;
    for (int shift = 0; shift < 24; shift += 8) {
      const int a = int(pixel >> shift & 255), b = int(kColours[i] >> shift & 255);
      d += (a - b) * (a - b);
    }
    if (d < bestDistance) bestDistance = d, best = i;
  }
  return best;
}

class Mja : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = std::filesystem::path(VIRELLE_BINARY_DIR) / "test-mja" / info->name();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
  }
  // Opens the file into a fresh surface; true on failure.
  bool Open(const std::string& path, bool loop) {
    surface = std::make_shared<CSurface>();
    movie = std::make_unique<CMja>();
    auto file = std::make_unique<CFile>();
    if (file->Open(path)) return true;
    return movie->Open(surface, std::move(file), loop);
  }
  int Shown() { return ColourIndex(surface->GetPixel(CPoint(3, 3)) & 0xFFFFFF); }

  std::filesystem::path dir;
  std::shared_ptr<CSurface> surface;
  std::unique_ptr<CMja> movie;
};

// The headless clock: frame k at 1000 + floor(k * 17066 / 1024) ms.
std::uint32_t FrameTime(int k) { return 1000 + std::uint32_t(std::int64_t(k) * 17066 / 1024); }

TEST_F(Mja, TenFramesASecondShowEachFrameForSixDrawnFrames) {
  ASSERT_FALSE(Open(Write("a.mja", MakeMja(4, 10, false)), false));
  EXPECT_EQ(surface->GetFormat(), PIXELFORMAT_X8R8G8B8);
  std::vector<int> shown;
  for (int k = 0; k < 30; ++k) {
    movie->AdvanceTo(FrameTime(k));
    shown.push_back(Shown());
  }
  // Frame 6 of the clock is at 99.99 ms, so the first picture gets a seventh frame;
  // from then on each picture shows for six.
  const std::vector<int> expected = {0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2,
                                     3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3};
  EXPECT_EQ(shown, expected);  // a movie that does not loop stays on its last frame
  EXPECT_TRUE(movie->IsStopped());
  EXPECT_EQ(movie->GetDecodeCount(), 4u);
}

TEST_F(Mja, ALaggingMovieSkipsFramesWithoutDecodingThemAndALoopStartsOver) {
  ASSERT_FALSE(Open(Write("a.mja", MakeMja(8, 10, true)), true));
  EXPECT_EQ(surface->GetFormat(), PIXELFORMAT_A8R8G8B8);
  movie->AdvanceTo(2000);
  movie->AdvanceTo(2300);
  EXPECT_EQ(movie->GetFrame(), 3);
  const std::uint64_t decodes = movie->GetDecodeCount();
  movie->AdvanceTo(2600);  // 3 -> 6: frames 4 and 5 are passed over
  EXPECT_EQ(movie->GetFrame(), 6);
  EXPECT_EQ(Shown(), 6);
  EXPECT_EQ(movie->GetDecodeCount(), decodes + 1);
  EXPECT_NEAR(int(surface->GetPixel(CPoint(1, 1)) >> 24), 180, 6);  // the alpha frame
  movie->AdvanceTo(2600);  // the same frame is not decoded again
  EXPECT_EQ(movie->GetDecodeCount(), decodes + 1);
  movie->AdvanceTo(2800);  // past the end: the loop starts over at frame 0
  EXPECT_EQ(movie->GetFrame(), 0);
  EXPECT_EQ(Shown(), 0);
  movie->AdvanceTo(2900);
  EXPECT_EQ(movie->GetFrame(), 1);
  EXPECT_FALSE(movie->IsStopped());
}

TEST_F(Mja, DamagedFilesEndAtTheLastGoodFrame) {
  const std::vector<std::uint8_t> good = MakeMja(3, 10, false);
  auto set32 = [](std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
  };
  auto get32 = [](const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
  };
  const std::size_t second = 8 + 4 + get32(good, 8);  // where frame 1's record starts
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    int lastFrame;  // -1: Open fails
  };
  std::vector<Case> cases;
  cases.push_back({"truncated inside frame 2", {good.begin(), good.end() - 10}, 1});
  auto huge = good;
  set32(huge, second, 0xFFFFFFF0u);
  cases.push_back({"length past the end", huge, 0});
  auto notJpeg = good;
  notJpeg[second + 4] = 'X';
  cases.push_back({"frame 1 not a JPEG", notJpeg, 0});
  auto zeroRate = good;
  set32(zeroRate, 4, 0);
  cases.push_back({"zero frame rate", zeroRate, 0});
  auto hugeRate = good;
  set32(hugeRate, 4, 0xFFFFFFFFu);
  // Every later frame is due at once, past the end: playback stops on frame 0.
  cases.push_back({"absurd frame rate", hugeRate, 0});
  cases.push_back({"wrong magic", {'M', 'J', 'B', 0, 10, 0, 0, 0}, -1});
  cases.push_back({"no frame rate", {'M', 'J', 'A', 0, 10}, -1});
  cases.push_back({"no frames", {'M', 'J', 'A', 0, 10, 0, 0, 0}, -1});
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool failed = Open(Write("bad.mja", c.bytes), false);
    ASSERT_EQ(failed, c.lastFrame < 0);
    if (failed) continue;
    for (std::uint32_t t = 1000; t < 3000; t += 16) movie->AdvanceTo(t);
    EXPECT_EQ(movie->GetFrame(), c.lastFrame);
    EXPECT_EQ(Shown(), c.lastFrame);
    EXPECT_TRUE(movie->IsStopped());
  }
}

// ---------------------------------------------------------------- the tags

class MovieTagsTest : public test::ScriptFixture {
 protected:
  void SetUp() override {
    ScriptFixture::SetUp();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = std::filesystem::path(VIRELLE_BINARY_DIR) / "test-movie-tags" / info->name();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void StartGraphics() {
    CTweenRegistry::GetInstance().DeleteAllTweens();
    for (int i = 0; i < 3; ++i) {
      CSurface image;
      image.Create(4, 2, PIXELFORMAT_X8R8G8B8, 0);
      image.Fill(0xFF000000u | kColours[i]);
      CPng().Save(image, images["f" + std::to_string(i) + ".png"], 6);
    }
    soft = test::InitSoftContext(context, images, 32, 16);
    context.files = std::make_shared<CFileFactory>();
    Start(1);
    host = RegisterGraphicsTags(*script, context);
    RegisterMovieTags(*script, context, nullptr);
    script->Services().display = host.get();
  }
  void AppFrame() {
    SetEngineNow(now + 16);
    CTweenRegistry::GetInstance().UpdateTweens(now + 16);
    Frame();
    context.root->Flip();
    soft->RenderStart();
    soft->Clear();
    context.root->Render(CMatrix2D(), 255.0f);
    soft->RenderEnd();
  }
  int ShownAt(int x, int y) {
    const std::uint32_t pixel = soft->GetDrawTarget().GetPixel(CPoint(x, y)) & 0xFFFFFF;
    return pixel == 0 ? -1 : ColourIndex(pixel);
  }
  void TearDown() override {
    CTweenRegistry::GetInstance().DeleteAllTweens();
    ScriptFixture::TearDown();
  }

  std::filesystem::path dir;
  test::ImageFiles images;
  std::shared_ptr<CSoftRenderer> soft;
  CGraphicsContext context;
  std::shared_ptr<IDisplayHost> host;
};

TEST_F(MovieTagsTest, AnimeBuildsAFlipbookWithItsHistoryAndMessages) {
  files["main.iet"] =
      "[&linetag allow=\"0\"]\n"
      "[anime id=\"a\" mode=\"init\" file=\"f0.png\" left=\"4\" top=\"4\"]\n"
      "[anime id=\"a\" mode=\"add\" file=\"f0.png\" time=\"100\" left=\"4\" top=\"4\"]\n"
      "[anime id=\"a\" mode=\"add\" file=\"f1.png\" time=\"100\" left=\"4\" top=\"4\"]\n"
      "[anime id=\"a\" mode=\"end\" time=\"200\"]\n"
      "[anime id=\"a\" mode=\"add\" file=\"none.png\" time=\"300\"]\n"
      "[anime id=\"a\" mode=\"add\" file=\"f2.png\" mask=\"none.png\" time=\"300\"]\n"
      "[anime id=\"b\" mode=\"add\" file=\"f2.png\" time=\"300\"]\n"
      "[stop]\n";
  StartGraphics();
  AppFrame();
  EXPECT_EQ(State(), CMainScript::kStopped);  // the tag never waits
  const std::vector<std::string> expectedLog = {
      "main.iet(6): [anime file=\"none.png\"] 指定されたファイルは見つからないか、非対応形式です。",
      "main.iet(7): [anime mask=\"none.png\"] 指定されたファイルは見つからないか、非対応形式です。",
      "main.iet(8): [anime id=\"b\"] 指定されたアニメーションが見つかりません。"};
  EXPECT_EQ(log, expectedLog);
  const CTagHistory::List* list = context.history->Find("a");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->size(), 4u);  // init, then every add and end appended
  EXPECT_EQ((*list)[0].Get("mode"), "init");
  EXPECT_EQ(context.history->Find("b"), nullptr);

  // f0 for 100 ms, then f1 (the second "add" at 100 replaced the first), and again.
  std::vector<int> shown;
  for (int i = 0; i < 26; ++i) {
    shown.push_back(ShownAt(4, 4));
    AppFrame();
  }
  const std::vector<int> expected = {0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0};
  EXPECT_EQ(shown, expected);
}

TEST_F(MovieTagsTest, VideoWithIdPlaysAnMjaLayerThatTweensLikeAnyLayer) {
  {
    const auto bytes = MakeMja(3, 10, false);
    std::ofstream((dir / "clip.mja").string(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  const std::string base = dir.string() + "/";
  files["main.iet"] =
      "[&linetag allow=\"0\"]\n"
      "[video id=\"m\" file=\"" + base + "clip\" loop=\"1\"]\n"
      "[lyprop id=\"m\" anchorx=\"0\" anchory=\"0\"]\n"
      "[lytween id=\"m\" param=\"left\" from=\"0\" to=\"16\" msec=\"160\"]\n"
      "[video id=\"x\" file=\"" + base + "none\"]\n"
      "[video id=\"y\" file=\"" + base + "main.iet\"]\n"
      "[stop]\n";
  {
    std::ofstream((dir / "main.iet").string()) << "not a movie";
  }
  StartGraphics();
  AppFrame();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "main.iet(5): [video file=\"" + base + "none\"] 指定されたファイルは見つかりません。");
  EXPECT_EQ(log[1], "main.iet(6): [video file=\"" + base + "main.iet\"] 指定されたファイルは非対応形式です。");
  const CTagHistory::List* list = context.history->Find("m");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ((*list)[0].Get("loop"), "1");
  EXPECT_FALSE(context.root->Find("x"));
  auto node = std::dynamic_pointer_cast<CKelLayer>(context.root->Find("m"));
  ASSERT_TRUE(node && node->GetMovie());
  EXPECT_EQ(node->GetKind(), NODE_LAYER);

  // The movie runs while the tween moves its layer: at 10 fps and 16 ms frames,
  // frame 1 shows from the 7th drawn frame, where the layer has moved 7 * 16 ms worth.
  std::vector<int> atOrigin, moving;
  for (int i = 0; i < 12; ++i) {
    AppFrame();
    atOrigin.push_back(ShownAt(0, 1));
    moving.push_back(ShownAt(node->GetLeft() + 2, 1));
  }
  EXPECT_EQ(node->GetLeft(), 16);
  EXPECT_EQ(moving, (std::vector<int>{0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(atOrigin[11], -1);  // the layer has left x = 0
  for (int i = 0; i < 30; ++i) AppFrame();
  EXPECT_FALSE(node->GetMovie()->IsStopped());  // looping
}

}  // namespace
}  // namespace virelle

namespace virelle {
namespace {

// A movie of `pictures` pictures, 100 ms each, that paints picture k in colour k.
class CFakePlayer : public IVideoPlayer {
 public:
  explicit CFakePlayer(int pictures, bool failOpen) : pictures_(pictures), failOpen_(failOpen) {}
  bool Open(std::unique_ptr<IVideoSource>, std::string& error) override {
    if (failOpen_) error = "Invalid data found when processing input";
    return failOpen_;
  }
  int GetWidth() const override { return 16; }
  int GetHeight() const override { return 4; }
  int Present(std::uint32_t ms, ISurface& target, std::string&) override {
    const int due = int(ms / 100);
    if (due >= pictures_) return kEnded;
    if (due == shown_) return kSame;
    shown_ = due;
    target.Fill(0xFF000000u | kColours[due]);
    return kPlaying;
  }
  bool HasAudio() const override { return false; }
  std::size_t ReadAudio(std::int16_t*, std::size_t, int, int) override { return 0; }
  bool AudioEnded() const override { return true; }

 private:
  int pictures_;
  bool failOpen_;
  int shown_ = -1;
};

class FullWindowVideo : public MovieTagsTest {
 protected:
  void StartVideo() {
    StartGraphics();
    video = std::make_unique<CFullWindowVideo>(context, [](std::string&) {
      return std::make_unique<CFakePlayer>(3, false);
    });
    RegisterMovieTags(*script, context, video.get());
    script->Services().video = video.get();
    std::ofstream((dir / "movie.mkv").string()) << "pictures";
  }
  // A frame as the scene runs it: the movie is polled before the script step.
  void VideoFrame(std::set<int> down = {}) {
    video->Poll(now + 16);
    Frame(std::move(down));
    if (video->IsPlaying()) video->Render(CMatrix2D());
  }
  std::unique_ptr<CFullWindowVideo> video;
};

TEST_F(FullWindowVideo, SkipModesDecideWhichInputEndsTheMovie) {
  constexpr int kLeft = 1, kRight = 2;
  struct Case {
    const char* skip;
    std::set<int> key;
    bool skipped;
  };
  const Case cases[] = {{"", {kLeft}, true},  {"skip=\"1\"", {kRight}, false}, {"skip=\"2\"", {kRight}, true},
                        {"skip=\"2\"", {kLeft}, false}, {"skip=\"0\"", {kLeft}, false}, {"skip=\"0\"", {kRight}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.skip) + " key " + std::to_string(*c.key.begin()));
    files["main.iet"] = "[&linetag allow=\"0\"]\n[video file=\"" + dir.string() + "/movie.mkv\" " + c.skip +
                        "]\n[var name=\"after\" data=\"1\"]\n[stop]\n";
    log.clear();
    StartVideo();
    script->Variables().SetString("s.clickskip", "0");  // kept in system data between the cases
    VideoFrame();
    ASSERT_EQ(State(), CMainScript::kVideo);
    VideoFrame();
    // A centred 16x4 picture scaled to the 32x16 screen: bars above and below.
    EXPECT_EQ(ShownAt(16, 8), 0);
    EXPECT_EQ(ShownAt(16, 1), -1);
    VideoFrame(c.key);
    VideoFrame();
    EXPECT_EQ(Var("after") == "1", c.skipped);
    EXPECT_EQ(Var("s.clickskip") == "1", c.skipped);
    EXPECT_EQ(video->IsPlaying(), !c.skipped);
    // Unskipped, the movie plays its three pictures to the end and the script goes on.
    for (int i = 0; i < 20; ++i) VideoFrame();
    EXPECT_FALSE(video->IsPlaying());
    EXPECT_EQ(Var("after"), "1");
    EXPECT_TRUE(log.empty());
  }
}

TEST_F(FullWindowVideo, AMovieThatCannotBePlayedEndsTheWaitAtOnceSayingWhy) {
  files["main.iet"] = "[&linetag allow=\"0\"]\n[video file=\"movie.mkv\"]\n[video file=\"" + dir.string() +
                      "/movie.mkv\"]\n[var name=\"after\" data=\"1\"]\n[stop]\n";
  StartGraphics();
  CFullWindowVideo failing(context, [](std::string&) { return std::make_unique<CFakePlayer>(3, true); });
  RegisterMovieTags(*script, context, &failing);
  script->Services().video = &failing;
  std::ofstream((dir / "movie.mkv").string()) << "pictures";
  Frame();
  EXPECT_EQ(Var("after"), "1");
  const std::vector<std::string> expected = {
      "main.iet(2): [video file=\"movie.mkv\"] 動画を再生できません: cannot open the file",
      "main.iet(3): [video file=\"" + dir.string() +
          "/movie.mkv\"] 動画を再生できません: Invalid data found when processing input"};
  EXPECT_EQ(log, expected);
}

}  // namespace
}  // namespace virelle
