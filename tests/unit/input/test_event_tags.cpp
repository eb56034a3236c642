// The event tags as stored: per-layer event tag lists for save data (not written
// again on replay), the file a jump without one stays in, and a layer id that
// names no layer doing nothing.
#include <gtest/gtest.h>

#include "../interpreter/ScriptFixture.h"
#include "graphics/CLayer.h"
#include "input/EventTags.h"

namespace virelle::test {
namespace {

class EventTags : public ScriptFixture {};

TEST_F(EventTags, TagsAreListedPerLayerAndHandlersKeepTheirScript) {
  CGraphicsContext context;
  context.root = std::make_shared<CKelLayer>();
  auto layer = std::make_shared<CLayer>();
  context.root->SetChild("a", std::make_shared<CKelLayer>(std::shared_ptr<ILayer>(layer)));
  context.root->Flip();
  files["main.iet"] =
      "[setonclick id=\"a\" label=\"x\"]\n[setonrollover id=\"a\" handler=\"rt\"]\n[delonclick id=\"a\"]\n"
      "[setondrag id=\"nobody\" label=\"x\"]\n[setonpush key=\"13\" handler=\"rt\"]\n"
      "[setonhidein label=\"h\"]\n[setonhideout file=\"other.iet\"]\n[delonhideout]\n[stop]\n";
  Start(0);
  RegisterEventTags(*script, context);
  Frame();
  const auto& lists = script->LayerEventTags();
  ASSERT_EQ(lists.size(), 1u);  // nothing for a layer that does not exist
  std::vector<std::string> names;
  for (const CScriptBlock& tag : lists.at("a")) names.push_back(tag.name);
  EXPECT_EQ(names, (std::vector<std::string>{"setonclick", "setonrollover", "delonclick"}));
  EXPECT_FALSE(layer->GetOnClick());
  EXPECT_TRUE(layer->GetOnRollover());
  // A label without a file stays in the script that set it; a bare handler names no place.
  EXPECT_EQ(script->GlobalEventHandler(CMainScript::kOnHideIn).Get("file"), "main.iet");
  EXPECT_FALSE(script->KeyHandlers().at(13).Has("file"));
  EXPECT_TRUE(script->GlobalEventHandler(CMainScript::kOnHideOut).name.empty());
  // A replayed tag sets the handler again without listing itself twice.
  script->Execute(CScriptBlock(CScriptBlock::TYPE_TAG, 1, "setonclick", {{"id", "a"}, {"label", "x"}}), true);
  EXPECT_TRUE(layer->GetOnClick());
  EXPECT_EQ(script->LayerEventTags().at("a").size(), 3u);
}

}  // namespace
}  // namespace virelle::test
