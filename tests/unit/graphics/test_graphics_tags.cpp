// The layer and tween tags driven through the interpreter.
#include "../interpreter/ScriptFixture.h"
#include "SoftContext.h"
#include "graphics/CPng.h"
#include "graphics/CTagHistory.h"
#include "graphics/CTransition.h"
#include "graphics/GraphicsTags.h"
#include "graphics/Tween.h"
#include "graphics/soft/CSoftLayer.h"

namespace virelle {
namespace {

// Button number put in the set of held buttons given to AppFrame. The tests use it to end click
// waits and transitions.
constexpr int kLeftButton = 1;

class GraphicsTags : public test::ScriptFixture {
 protected:
  // The registry is a singleton, so tweens from an earlier test are deleted first. A one-colour
  // 4x2 image is saved as PNG under "img.png" before the soft context is built from the image
  // files. Start must come before registration because *script is dereferenced.
  void StartGraphics() {
    CTweenRegistry::GetInstance().DeleteAllTweens();
    auto image = std::make_shared<CSurface>();
    image->Create(4, 2, PIXELFORMAT_X8R8G8B8, 0);
    image->Fill(0xFF102030u);
    CPng().Save(*image, images["img.png"], 6);
    soft = test::InitSoftContext(context, images, 8, 4);
    Start(3);
    host = RegisterGraphicsTags(*script, context);
    script->Services().display = host.get();
  }
  // One frame as the application runs it: tweens, then the interpreter.
  void AppFrame(std::set<int> down = {}) {
    // Tweens advance 16 past the fixture's current time, and then the interpreter runs one frame
    // with the given buttons held.
    CTweenRegistry::GetInstance().UpdateTweens(now + 16);
    Frame(std::move(down));
  }
  // The registry outlives the fixture, so its tweens are deleted before the base teardown.
  void TearDown() override {
    CTweenRegistry::GetInstance().DeleteAllTweens();
    ScriptFixture::TearDown();
  }
  // Substring search over every logged line.
  bool Logged(const std::string& part) const {
    for (const std::string& line : log)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }

  test::ImageFiles images;
  std::shared_ptr<CSoftRenderer> soft;
  CGraphicsContext context;
  std::shared_ptr<IDisplayHost> host;
};

TEST_F(GraphicsTags, LayersAreStagedUntilTheClickWaitEndsAndTheHistoryFollowsTheTags) {
  files["main.iet"] =
      "[&linetag allow=\"0\"]\n"
      "[lyc id=\"a.b\" file=\"img.png\"]\n"
      "[lyprop id=\"a.b\" left=\"10\" alpha=\"100\"]\n"
      "[lyprop id=\"a.b\" left=\"20\"]\n"
      "[lyc id=\"x\" file=\"none.png\"]\n"
      "[lyprop id=\"nobody\" left=\"1\"]\n"
      "@\n"
      "[var name=\"i\" system=\"get_layer_info\" id=\"a.b\"]\n"
      "[var name=\"all\" system=\"get_layer_info\" style=\"map\"]\n"
      "[lydel id=\"a\"]\n"
      "[stop]\n";
  StartGraphics();
  AppFrame();
  // The "@" line leaves the script waiting for a click.
  ASSERT_EQ(State(), CMainScript::kClickWait);
  auto node = std::dynamic_pointer_cast<CKelLayer>(context.root->Find("a.b"));
  ASSERT_TRUE(node);
  // lyc and lyprop stage changes on the back page, so nothing is shown yet.
  EXPECT_TRUE(context.root->GetFrontChildren().empty());  // staged only
  // The second lyprop sets only left, so the alpha of 100 from the first lyprop survives.
  EXPECT_EQ(node->GetRestoreOpacity(), 100);
  // The anchor x of 2 is half the 4-pixel image width.
  EXPECT_EQ(node->GetAnchorX(), 2);
  const CTagHistory::List* list = context.history->Find("a.b");
  ASSERT_NE(list, nullptr);
  // The history keeps one lyc record and one lyprop record. The second lyprop is merged into the
  // first, so left holds the later 20 and alpha keeps the 100.
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[1].Get("left"), "20");
  EXPECT_EQ((*list)[1].Get("alpha"), "100");
  // Errors are logged with the file and line of the failing tag.
  EXPECT_TRUE(Logged("main.iet(5): [lyc file=\"none.png\"] 指定されたファイルは見つからないか、非対応形式です。"));
  EXPECT_TRUE(Logged("main.iet(6): [lyprop id=\"nobody\"] 指定されたレイヤーが見つかりません。"));
  EXPECT_TRUE(Logged("Active("));

  // The click ends the wait, and the script runs on through the queries and lydel.
  AppFrame({kLeftButton});
  // The queries read the flipped (shown) page.
  EXPECT_EQ(Var("i.left"), "20");
  EXPECT_EQ(Var("i.width"), "4");
  EXPECT_EQ(Var("i.alpha"), "100");
  EXPECT_EQ(Var("i.xscale"), "100");
  EXPECT_EQ(Var("all.size"), "2");
  EXPECT_EQ(Var("all.a.b.id"), "a.b");
  // The click wait flipped the staged layers, then lydel staged their removal.
  EXPECT_EQ(context.root->GetFrontChildren().count("a"), 1u);
  EXPECT_FALSE(context.root->Find("a"));
  EXPECT_EQ(context.history->Find("a.b"), nullptr);
}

TEST_F(GraphicsTags, SyncTweenHoldsTheScriptAndRecordsItsEndValue) {
  files["main.iet"] =
      "[&linetag allow=\"0\"]\n"
      "[lyc id=\"a\" file=\"img.png\"]\n"
      "[lytween id=\"a\" param=\"left\" from=\"0\" to=\"100\" msec=\"100\" sync=\"1\"]\n"
      "[lytween id=\"a\" param=\"top\" from=\"5\" to=\"50\" msec=\"100\" yoyo=\"1\"]\n"
      "[lytween id=\"a\" param=\"alpha\" from=\"0\" to=\"50\" msec=\"100\" repeat=\"-1\"]\n"
      "[var name=\"done\" data=\"1\"]\n"
      "[stop]\n";
  StartGraphics();
  AppFrame();
  // sync="1" holds the script in a timed wait until that tween ends.
  EXPECT_EQ(State(), CMainScript::kTimedWait);
  auto node = std::dynamic_pointer_cast<CKelLayer>(context.root->Find("a"));
  ASSERT_TRUE(node);
  EXPECT_TRUE(node->IsTweening());
  // A 100-long tween at 16 per frame needs about seven frames. The cap of 10 keeps a broken sync
  // from looping forever.
  for (int i = 0; i < 10 && Var("done") != "1"; ++i) AppFrame();
  EXPECT_EQ(Var("done"), "1");
  EXPECT_EQ(node->GetLeft(), 100);
  const CTagHistory::List* list = context.history->Find("a");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->size(), 3u);  // lyc, the merged lyprop, the endless lytween
  EXPECT_EQ((*list)[1].name, "lyprop");
  // When the sync tween ended, its end value was written into the lyprop record. The yoyo tween's
  // top was merged into the same record, while the endless repeat keeps its own lytween entry.
  EXPECT_EQ((*list)[1].Get("left"), "100");
  EXPECT_EQ((*list)[1].Get("top"), "5");  // yoyo 1 ends at "from"
  EXPECT_EQ((*list)[2].name, "lytween");
}

TEST_F(GraphicsTags, TransitionWaitsAndAClickEndsItEarly) {
  files["main.iet"] =
      "[&linetag allow=\"0\"]\n"
      "[lyc id=\"a\" file=\"img.png\"]\n"
      "[trans type=\"1\" time=\"10000\"]\n"
      "[var name=\"done\" data=\"1\"]\n"
      "[trans type=\"2\" rule=\"none.png\" time=\"100\"]\n"
      "[stop]\n";
  StartGraphics();
  AppFrame();
  // A trans waits in a state that a click can cancel.
  EXPECT_EQ(State(), CMainScript::kCancellableWait);
  EXPECT_TRUE(context.transition->IsActive());
  // One click ends a 10000-long transition at once, and the script continues to the var tag.
  AppFrame({kLeftButton});
  EXPECT_FALSE(context.transition->IsActive());
  EXPECT_EQ(Var("done"), "1");
  // The transition showed the layer staged by lyc.
  EXPECT_EQ(context.root->GetFrontChildren().count("a"), 1u);
  // The second trans names a rule image that does not exist, so it is logged.
  EXPECT_TRUE(Logged("main.iet(5): エクスターナルトランジション用のルール画像が読み込めません。"));
}

TEST_F(GraphicsTags, TweenSetRunsInSequenceAndLyeditInvertsTheImage) {
  files["main.iet"] =
      "[&linetag allow=\"0\"]\n"
      "[lyc id=\"a\" file=\"img.png\"]\n"
      "[lyprop id=\"a\" left=\"7\"]\n"
      "[flip]\n"
      "[tweenset]\n"
      "[lytween id=\"a\" param=\"left\" from=\"0\" to=\"32\" msec=\"32\"]\n"
      "[lytween id=\"a\" param=\"top\" from=\"3\" to=\"35\" msec=\"32\"]\n"
      "[/tweenset]\n"
      "[lyedit id=\"a\" mode=\"negative\"]\n"
      "[lyedit id=\"nobody\" mode=\"negative\"]\n"
      "[stop]\n";
  StartGraphics();
  AppFrame();
  auto node = std::dynamic_pointer_cast<CKelLayer>(context.root->Find("a"));
  ASSERT_TRUE(node);
  // Inside a set, "from" waits for the tween's turn.
  EXPECT_EQ(node->GetLeft(), 7);
  EXPECT_EQ(node->GetTop(), 0);
  // Negative mode subtracts each colour byte from 255 and keeps alpha: 0x10, 0x20 and 0x30 become
  // 0xEF, 0xDF and 0xCF.
  EXPECT_EQ(node->GetSurface()->GetPixel(CPoint(0, 0)), 0xFFEFDFCFu);
  EXPECT_TRUE(Logged("main.iet(10): [lyedit id=\"nobody\"] 指定されたレイヤーが見つかりません。"));
  AppFrame();  // the set starts: left runs, top not yet
  EXPECT_EQ(node->GetLeft(), 0);
  EXPECT_EQ(node->GetTop(), 0);
  // After three more frames the 32-long left tween is done and the top tween has begun.
  for (int i = 0; i < 3; ++i) AppFrame();
  EXPECT_EQ(node->GetLeft(), 32);
  EXPECT_GE(node->GetTop(), 3);
  EXPECT_TRUE(node->IsTweening());
  // Four more frames end the top tween, and the node stops reporting tweening.
  for (int i = 0; i < 4; ++i) AppFrame();
  EXPECT_EQ(node->GetTop(), 35);
  EXPECT_FALSE(node->IsTweening());
}

}  // namespace
}  // namespace virelle
