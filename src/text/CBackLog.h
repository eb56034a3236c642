#pragma once
// The backlog: past pages kept as the tags that produced them together with the
// font stack in force when each page began. Viewing an entry replays its tags
// into a message layer's renderer.
#include <array>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "save/ISerializable.h"
#include "text/CMessageLayer.h"

namespace virelle {

class CBackLog : public ISerializable {
 public:
  using FontStack = std::vector<CFontProperty>;
  using Steps = std::vector<CTextRenderer::CTweenInfo>;
  // Runs a message tag other than text, "rt", "font" and "/font" in replay mode.
  using TagRunner = std::function<void(const CScriptBlock& tag)>;
  enum EBacklogSteps : int { UP_IN = 0, UP_OUT = 1, DOWN_IN = 2, DOWN_OUT = 3 };

  static constexpr std::size_t kMaxEntries = 101;

  // Stores a page: `layerStack` is the message layer's font stack, `tags` the
  // page's message tags. Pages without a text block leave no entry.
  void AddEntry(const FontStack& layerStack, const ScriptBlockList& tags, bool includeFont,
                const std::string& annotation);
  // Shows the newest entry in `layer`; true when there is nothing to show.
  bool Open(CMessageLayer* layer);
  // Older (up) or newer entry; true when scrolling down at the newest entry.
  bool Scroll(bool up);
  void Close();
  void Clear();
  // Replays entry `index` into `layer` (no steps applied).
  void Replay(std::size_t index, CMessageLayer& layer);

  bool IsOpen() const { return viewed_ != nullptr; }
  std::size_t GetSize() const { return tags_.size(); }
  std::size_t GetIndex() const { return index_; }
  const ScriptBlockList& GetTags(std::size_t index) const { return tags_[index]; }
  const FontStack& GetFontStack(std::size_t index) const { return fonts_[index]; }
  // "backlog_up_in", "backlog_up_out", "backlog_down_in", "backlog_down_out".
  Steps& GetSteps(int which) { return steps_[static_cast<std::size_t>(which)]; }
  void SetTagRunner(TagRunner runner) { runner_ = std::move(runner); }
  // Adds a replayed text block (an open ruby group collects it); without one the
  // text goes straight to the renderer.
  void SetTextRunner(TagRunner runner) { textRunner_ = std::move(runner); }

  void Save(CSerializer& serializer) const override;
  void Load(CSerializer& serializer) override;

 private:
  void LoadEntries(CSerializer& serializer);
  void Show(int outSteps, int inSteps, std::size_t index);

  std::deque<FontStack> fonts_;
  std::deque<ScriptBlockList> tags_;
  CMessageLayer* viewed_ = nullptr;
  std::size_t index_ = 0;
  std::array<Steps, 4> steps_;
  TagRunner runner_;
  TagRunner textRunner_;
};

}  // namespace virelle
