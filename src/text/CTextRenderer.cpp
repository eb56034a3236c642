// Text pieces, line alignment, layout, the click-wait glyph and drawing.
#include "text/CTextRenderer.h"

#include <algorithm>
#include <cmath>

#include "encoding/LocalText.h"
#include "graphics/Tween.h"

namespace virelle {

// Parameters outside the six known ones read as 0, and SetParam ignores them.
int CTextRenderer::CPiece::GetParam(int param) const {
  switch (param) {
    case CTweenInfo::PARAM_LEFT: return dx;
    case CTweenInfo::PARAM_TOP: return dy;
    case CTweenInfo::PARAM_ALPHA: return alpha;
    case CTweenInfo::PARAM_XSCALE: return xscale;
    case CTweenInfo::PARAM_YSCALE: return yscale;
    case CTweenInfo::PARAM_ROTATE: return rotate;
    default: return 0;
  }
}

void CTextRenderer::CPiece::SetParam(int param, int value) {
  switch (param) {
    case CTweenInfo::PARAM_LEFT: dx = value; break;
    case CTweenInfo::PARAM_TOP: dy = value; break;
    // Alpha is clamped, so a tween overshooting to 300 stores 255.
    case CTweenInfo::PARAM_ALPHA: alpha = std::clamp(value, 0, 255); break;
    case CTweenInfo::PARAM_XSCALE: xscale = value; break;
    case CTweenInfo::PARAM_YSCALE: yscale = value; break;
    case CTweenInfo::PARAM_ROTATE: rotate = value; break;
    default: break;
  }
}

void CTextRenderer::CPiece::ApplyProperties() {
  // The displayed position is the layout position plus the tween offset, so tweens move a piece
  // without disturbing its layout.
  SetLeft(x + dx);
  SetTop(y + dy);
  SetAlpha(alpha);
  SetXScale(xscale);
  SetYScale(yscale);
  SetRotate(rotate);
}

void CTextRenderer::COneChar::ApplyProperties() {
  if (sprite) {
    // The anchor goes to the sprite's centre so scaling and rotation act about the glyph's middle.
    // Without a sprite the anchor is left as it was.
    SetAnchorX(sprite->GetWidth() / 2);
    SetAnchorY(sprite->GetHeight() / 2);
  }
  CPiece::ApplyProperties();
}

void CTextRenderer::COneChar::OnUpdate(const CMatrix2D& world, float a, int /*flags*/) {
  if (sprite) sprite->Update(world, a);
}

void CTextRenderer::COneChar::OnRender(const CMatrix2D& world, float a, int /*flags*/) {
  if (sprite) sprite->Render(world, a);
}

void CTextRenderer::COneBlock::ApplyProperties() {
  CPiece::ApplyProperties();
  for (auto& c : rubies) c->ApplyProperties();
  for (auto& c : base) c->ApplyProperties();
}

void CTextRenderer::CAttachHolder::AttachObject(std::shared_ptr<IDisplayObject> object, int ax, int ay) {
  attached = std::move(object);
  if (attached) {
    attached->SetLeft(ax);
    attached->SetTop(ay);
  }
}

void CTextRenderer::CAttachHolder::VisitAttached(const CMatrix2D& world, float a, bool render) const {
  if (attached) render ? attached->Render(world, a) : attached->Update(world, a);
}

int CTextRenderer::COneBlock::FirstIndex() const {
  int first = -1;
  // Both rows are scanned, so ruby characters count too. An empty block gives -1.
  for (const auto* row : {&base, &rubies})
    for (const auto& c : *row)
      if (first < 0 || c->index < first) first = c->index;
  return first;
}

int CTextRenderer::COneBlock::LastIndex() const {
  int last = -1;
  for (const auto* row : {&base, &rubies})
    for (const auto& c : *row) last = std::max(last, c->index);
  return last;
}

void CTextRenderer::COneBlock::Children(const CMatrix2D& world, float a, bool render) {
  // Rubies are visited before the base characters, and the attached object comes last, so it is
  // drawn on top.
  for (const auto* row : {&rubies, &base})
    for (const auto& c : *row) render ? c->Render(world, a) : c->Update(world, a);
  VisitAttached(world, a, render);
}

void CTextRenderer::COneLine::AppendBlock(BlockPtr block) {
  width += block->width;
  height = std::max(height, block->height);
  blocks.push_back(std::move(block));
}

// The height is recomputed from the remaining blocks, so popping the last block leaves the height
// at 0.
CTextRenderer::BlockPtr CTextRenderer::COneLine::PopBlock() {
  if (blocks.empty()) return nullptr;
  BlockPtr last = std::move(blocks.back());
  blocks.pop_back();
  width -= last->width;
  height = 0;
  for (const auto& b : blocks) height = std::max(height, b->height);
  return last;
}

void CTextRenderer::COneLine::Align(const CProperty& p) {
  int mode = p.align;
  // Equalising needs at least two blocks, because the gap divides by blocks.size() - 1.
  if (mode == ALIGN_EQUALIZE && blocks.size() < 2) mode = ALIGN_LEFT;
  const int free = p.width - width;
  if (mode == ALIGN_EQUALIZE) {
    // Width 100 with three blocks of 20 leaves free 40 and gap 20, giving x = 0, 40, 80. The
    // accumulator is a double, so fractional gaps do not drift.
    const double gap = static_cast<double>(free) / static_cast<double>(blocks.size() - 1);
    double accumulator = 0;
    for (auto& b : blocks) {
      b->x = static_cast<int>(std::floor(accumulator));
      accumulator += b->width + gap;
    }
  } else {
    int bx = mode == ALIGN_CENTER ? free / 2 : mode == ALIGN_RIGHT ? free : 0;
    for (auto& b : blocks) {
      b->x = bx;
      bx += b->width;
    }
  }
  // An empty line still takes the property's line height.
  if (height == 0) height = p.LineHeight();
  // Blocks are bottom-aligned: a 20-high block in a 30-high line gets y = 10.
  for (auto& b : blocks) b->y = height - b->height;
  SetRotate(p.vertical ? 90 : 0);
}

void CTextRenderer::COneLine::Children(const CMatrix2D& world, float a, bool render) {
  for (const auto& b : blocks) render ? b->Render(world, a) : b->Update(world, a);
  VisitAttached(world, a, render);
}

CTextRenderer::CTextRenderer(std::shared_ptr<CFontRenderer> fonts, std::shared_ptr<ILayerFactory> sprites,
                             int encoding)
    : fonts_(std::move(fonts)), sprites_(std::move(sprites)), property_(encoding), encoding_(encoding) {
  if (fonts_) fonts_->SetEncoding(encoding);
  ResetProhibitRules();
  // One empty line from the start keeps lines_[currentLine_] valid for Layout, GetTextHeight and
  // AttachGlyph.
  lines_.push_back(CreateLine());
}

CTextRenderer::~CTextRenderer() {
  // Show and hide tweens still found in the registry by their handle are stopped.
  for (const auto* list : {&showTweens_, &hideTweens_})
    for (int h : *list)
      if (ITween* t = CTweenRegistry::GetInstance().Find(h)) t->Stop();
}

void CTextRenderer::SetEncoding(int kind) {
  encoding_ = kind;
  if (fonts_) fonts_->SetEncoding(kind);
  // The default prohibit sets depend on the encoding, so they are rebuilt.
  ResetProhibitRules();
}

void CTextRenderer::SetProhibitRules(const std::set<std::string>& head, const std::set<std::string>& foot) {
  head_.clear();
  foot_.clear();
  const bool wide = encoding_ == CHARSET_SJIS || encoding_ == CHARSET_UTF8;
  // An empty set selects the defaults. SJIS and UTF-8 also get full-width punctuation, converted
  // to the current encoding.
  if (head.empty()) {
    for (const char* c : {"!", "?", "%", ")", "]", "}", ",", ".", ":", ";"}) head_.insert(c);
    if (wide)
      for (const char* c : {"、", "。", "，", "．", "・", "：", "；", "！", "？", "」", "』", "）", "｝", "〕", "］", "】"})
        head_.insert(LocalText(c, encoding_));
  } else {
    head_ = head;
  }
  if (foot.empty()) {
    for (const char* c : {"(", "[", "{"}) foot_.insert(c);
    if (wide)
      for (const char* c : {"「", "『", "（", "｛", "〔", "［", "【"}) foot_.insert(LocalText(c, encoding_));
  } else {
    foot_ = foot;
  }
}

int CTextRenderer::GetMaxLineWidth() const {
  int widest = 0;
  // Only lines up to the current one count, bounded by the vector size.
  for (int i = 0; i <= currentLine_ && i < static_cast<int>(lines_.size()); ++i)
    widest = std::max(widest, lines_[static_cast<std::size_t>(i)]->width);
  return widest;
}

int CTextRenderer::GetTextHeight() const { return currentY_ + lines_[static_cast<std::size_t>(currentLine_)]->height; }

void CTextRenderer::Layout() {
  CFontProperty& p = property_;
  COneLine& current = *lines_[static_cast<std::size_t>(currentLine_)];
  // Only the current line is aligned here.
  if (!current.blocks.empty()) current.Align(p);
  int y = p.top;
  int widest = 0;
  for (auto& line : lines_) {
    line->x = p.left;
    line->y = y;
    y += line->height;
    widest = std::max(widest, line->width);
  }
  if (p.anchorcenter) {
    switch (p.align) {
      case ALIGN_LEFT: p.entireanchorx = widest / 2; break;
      case ALIGN_RIGHT: p.entireanchorx = p.width - widest / 2; break;
      default: p.entireanchorx = p.width / 2; break;
    }
    p.entireanchory = (y - p.top) / 2;
  }
  for (auto& line : lines_) {
    line->SetLeft(line->x);
    line->SetTop(line->y);
    // A line's anchor is the renderer's top-left corner in the line's coordinates. A block's
    // anchor is the text anchor in its own coordinates, so block scaling and rotation turn about
    // the whole text's anchor.
    line->SetAnchorX(p.left - line->x);
    line->SetAnchorY(p.top - line->y);
    for (auto& b : line->blocks) {
      b->SetAnchorX(p.entireanchorx - b->x);
      b->SetAnchorY(p.top + p.entireanchory - line->y - b->y);
      b->ApplyProperties();
    }
  }
  laidOut_ = true;
}

std::vector<CTextRenderer::GlyphPlace> CTextRenderer::GetGlyphPlaces() {
  if (!laidOut_) Layout();
  std::vector<GlyphPlace> places;
  for (std::size_t li = 0; li < lines_.size(); ++li) {
    const COneLine& line = *lines_[li];
    for (const auto& b : line.blocks) {
      // Positions sum line, block and character offsets. Sorting by index puts the glyphs in text
      // order.
      for (const auto* row : {&b->base, &b->rubies})
        for (const auto& c : *row)
          places.push_back({c->index, line.x + b->x + c->x, line.y + b->y + c->y, c->width, c->ruby, c->code,
                            static_cast<int>(li)});
    }
  }
  std::sort(places.begin(), places.end(), [](const GlyphPlace& a, const GlyphPlace& b) { return a.index < b.index; });
  return places;
}

void CTextRenderer::AttachGlyph(std::shared_ptr<IDisplayObject> object) {
  // Any earlier attachment is cleared everywhere first, so at most one glyph is attached. A null
  // object only clears.
  for (auto& line : lines_) {
    line->attached.reset();
    for (auto& b : line->blocks) b->attached.reset();
  }
  if (!object) return;
  laidOut_ = false;
  COneLine& line = *lines_[static_cast<std::size_t>(currentLine_)];
  const CProperty& p = property_;
  if (line.blocks.empty()) {
    line.AttachObject(object, 0, 0);
  } else if ((!p.hung && p.width >= object->GetWidth() + line.width) || (p.hung && p.width >= line.width)) {
    COneBlock& last = *line.blocks.back();
    last.AttachObject(object, last.width, 0);
  } else {
    COneBlock& first = *line.blocks.front();
    first.AttachObject(object, 0, first.height);
  }
}

void CTextRenderer::Children(const CMatrix2D& world, float a, bool render) {
  if (!laidOut_) Layout();
  // Fading lines are visited first, so the current page draws over them.
  for (const auto* list : {&fadingLines_, &lines_})
    for (const auto& line : *list) render ? line->Render(world, a) : line->Update(world, a);
}

CTextRenderer::LinePtr CTextRenderer::CreateLine() { return std::make_shared<COneLine>(); }

}  // namespace virelle
