/*
 * Keeps the backlog as two parallel deques, one block list and one saved font stack per page,
 * capped at kMaxEntries. A page is replayed into a message layer with show and hide tweens. Open
 * shows the newest page, Scroll steps between pages using the up or down tween pairs in `steps_`,
 * and Close clears the view. Save and Load keep the pages and the four tween lists as serializer
 * fields 1 to 6.
 */
#include "text/CBackLog.h"

#include <algorithm>
#include <tuple>

#include "save/CSerializer.h"

namespace virelle {
namespace {

bool IsFontTag(const CScriptBlock& b, const char* name) { return b.IsTag() && b.name == name; }

using BlockRecord = std::pair<std::pair<std::int32_t, std::int32_t>, std::pair<std::string, CScriptBlock::Attributes>>;

std::vector<std::int32_t> StepRecord(const CTextRenderer::CTweenInfo& s) {
  return {s.param, s.entire, s.ease, s.diff, s.msec, s.delay, s.randomdelay, s.out};
}

CTextRenderer::CTweenInfo StepFromRecord(const std::vector<std::int32_t>& r) {
  CTextRenderer::CTweenInfo s;
  // A record shorter than eight values gives default steps instead of reading past its end.
  if (r.size() < 8) return s;
  s.param = r[0];
  s.entire = r[1] != 0;
  s.ease = r[2];
  s.diff = r[3];
  s.msec = r[4];
  s.delay = r[5];
  s.randomdelay = r[6] != 0;
  s.out = r[7] != 0;
  return s;
}

}  // namespace

void CBackLog::AddEntry(const FontStack& layerStack, const ScriptBlockList& tags, bool includeFont,
                        const std::string& annotation) {
  // A page without any text block is not logged.
  if (std::none_of(tags.begin(), tags.end(), [](const ScriptBlockPtr& b) { return b && b->IsText(); })) return;
  if (tags_.size() >= kMaxEntries) {
    tags_.pop_front();
    fonts_.pop_front();
    // Dropping the oldest page shifts every index, so `index_` moves down to keep pointing at the
    // same page.
    if (index_ > 0) --index_;
  }
  fonts_.emplace_back();
  ScriptBlockList stored;
  if (includeFont) {
    // `opened` counts font tags opened within the page, and `closings` counts /font tags that
    // close fonts opened before it. For "/font /font font", `closings` is 2, so the page keeps the
    // last three stack entries: enough to pop twice and still have a top.
    int opened = 0, closings = 0;
    for (const auto& b : tags) {
      if (!b) continue;
      stored.push_back(b);
      if (IsFontTag(*b, "font")) ++opened;
      else if (IsFontTag(*b, "/font")) opened > 0 ? --opened : ++closings;
    }
    const std::size_t take = std::min(layerStack.size(), static_cast<std::size_t>(closings) + 1);
    fonts_.back().assign(layerStack.end() - static_cast<std::ptrdiff_t>(take), layerStack.end());
  } else {
    // Without includeFont, every font tag is dropped and this page's font stack stays empty.
    for (const auto& b : tags)
      if (b && !IsFontTag(*b, "fontinit") && !IsFontTag(*b, "font") && !IsFontTag(*b, "/font")) stored.push_back(b);
  }
  if (!annotation.empty()) {
    for (auto& b : stored) {
      if (!b->IsText()) continue;
      auto copy = std::make_shared<CScriptBlock>(*b);  // the page's own blocks stay as they are
      copy->attributes["annotation"] = annotation;
      b = copy;
    }
  }
  tags_.push_back(std::move(stored));
}

void CBackLog::Replay(std::size_t index, CMessageLayer& layer) {
  if (index >= tags_.size()) return;
  CLinkableTextRenderer& renderer = layer.GetRenderer();
  const FontStack& stack = fonts_[index];
  // Replay starts from the font that was on top of the stack when the page was logged.
  if (!stack.empty()) renderer.SetProperty(stack.back());
  layer.FontStack() = stack;
  for (const auto& b : tags_[index]) {
    if (b->IsText()) {
      // With no text runner set, replay falls back to adding the raw text.
      if (textRunner_) textRunner_(*b);
      else renderer.AddText(b->name);
    } else if (IsFontTag(*b, "rt")) {
      renderer.NewLine();
    } else if (IsFontTag(*b, "font")) {
      CFontProperty p = renderer.GetProperty();
      p.LoadAttributes(b->attributes);
      layer.ApplyFont(p, false);
    } else if (IsFontTag(*b, "/font")) {
      layer.PopFont();
    } else if (runner_) {
      runner_(*b);
    }
  }
  // Relayout runs once, after the whole page has been replayed.
  renderer.FinishShowTweensAndRelayout();
}

bool CBackLog::Open(CMessageLayer* layer) {
  // True means nothing was opened.
  if (!layer || tags_.empty()) return true;
  viewed_ = layer;
  index_ = tags_.size() - 1;
  Replay(index_, *viewed_);
  viewed_->GetRenderer().ApplyShowTweens(steps_[UP_IN], true);
  return false;
}

void CBackLog::Show(int outSteps, int inSteps, std::size_t index) {
  CLinkableTextRenderer& renderer = viewed_->GetRenderer();
  // The old page leaves with the `outSteps` tween before `index_` changes.
  renderer.ClearPage(steps_[static_cast<std::size_t>(outSteps)]);
  index_ = index;
  Replay(index_, *viewed_);
  renderer.ApplyShowTweens(steps_[static_cast<std::size_t>(inSteps)], true);
}

bool CBackLog::Scroll(bool up) {
  if (!viewed_) return false;
  if (up) {
    // At the oldest page, scrolling up does nothing but still returns false. Only scrolling down
    // past the newest page returns true.
    if (index_ > 0) Show(UP_OUT, UP_IN, index_ - 1);
    return false;
  }
  if (index_ + 1 < tags_.size()) {
    Show(DOWN_OUT, DOWN_IN, index_ + 1);
    return false;
  }
  return true;
}

void CBackLog::Close() {
  if (viewed_) viewed_->GetRenderer().ClearPage(steps_[DOWN_OUT]);
  // Close always resets to the first index and drops the view, even when nothing was open.
  index_ = 0;
  viewed_ = nullptr;
}

void CBackLog::Clear() {
  fonts_.clear();
  tags_.clear();
  index_ = 0;
}

void CBackLog::Save(CSerializer& s) const {
  const std::vector<FontStack> fonts(fonts_.begin(), fonts_.end());
  std::vector<std::vector<BlockRecord>> tags;
  for (const auto& page : tags_) {
    auto& out = tags.emplace_back();
    // Each block is stored as ((type, line), (name, attributes)), and Load rebuilds blocks from
    // the same pairs.
    for (const auto& b : page) out.push_back({{b->type, b->line}, {b->name, b->attributes}});
  }
  s.Write(fonts, 1);
  s.Write(tags, 2);
  for (int i = 0; i < 4; ++i) {
    std::vector<std::vector<std::int32_t>> steps;
    for (const auto& step : steps_[static_cast<std::size_t>(i)]) steps.push_back(StepRecord(step));
    // Fields 3 to 6 hold the four tween lists in `steps_` order.
    s.Write(steps, static_cast<std::uint32_t>(3 + i));
  }
}

void CBackLog::Load(CSerializer& s) {
  // Pages load only when both lists are present. A missing step field keeps the steps already set.
  if (s.HasField(1) && s.HasField(2)) LoadEntries(s);
  for (int i = 0; i < 4; ++i) {
    const auto key = static_cast<std::uint32_t>(3 + i);
    if (!s.HasField(key)) continue;
    std::vector<std::vector<std::int32_t>> steps;
    s.Read(steps, key);
    auto& list = steps_[static_cast<std::size_t>(i)];
    list.clear();
    for (const auto& r : steps) list.push_back(StepFromRecord(r));
  }
  // A load never leaves a view open, so the next Open starts fresh.
  index_ = 0;
  viewed_ = nullptr;
}

void CBackLog::LoadEntries(CSerializer& s) {
  std::vector<FontStack> fonts;
  std::vector<std::vector<BlockRecord>> tags;
  s.Read(fonts, 1);
  s.Read(tags, 2);
  // The two lists run in parallel: a damaged record keeps only the pairs it has.
  const std::size_t n = std::min({fonts.size(), tags.size(), kMaxEntries});
  // The newest `n` pages of each list are kept: with 5 font stacks and 4 tag lists, the last four
  // of each are paired.
  fonts_.assign(fonts.end() - static_cast<std::ptrdiff_t>(n), fonts.end());
  tags_.clear();
  for (auto it = tags.end() - static_cast<std::ptrdiff_t>(n); it != tags.end(); ++it) {
    auto& page = tags_.emplace_back();
    for (auto& r : *it)
      page.push_back(std::make_shared<CScriptBlock>(r.first.first, r.first.second, r.second.first, r.second.second));
  }
}

}  // namespace virelle
