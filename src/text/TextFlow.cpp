// Text into blocks and blocks into lines: units, ruby spreading, wrapping with the
// line-head and line-foot rules, hanging punctuation, push-out and overflow.
#include <cmath>

#include "system/Charset.h"
#include "text/CTextRenderer.h"

namespace virelle {
namespace {

// The longest run of ASCII letters kept together as one unit.
constexpr std::size_t kMaxWordBytes = 1023;

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Places `spread` characters under or over a row `wider` pixels wide: equal gaps
// before, between and after them.
void Spread(std::vector<CTextRenderer::CharPtr>& chars, int wider, int narrower) {
  // For example, two characters 20 wide spread under 100 pixels gives a gap of (100 - 40) / 3 =
  // 20. The characters then sit at x 20 and 60, with 20 pixels left after them.
  const double gap = static_cast<double>(wider - narrower) / static_cast<double>(chars.size() + 1);
  double accumulator = gap;
  for (auto& c : chars) {
    c->x = static_cast<int>(std::floor(accumulator));
    accumulator += c->width + gap;
  }
}

// Returns the row's total width.
int SideBySide(std::vector<CTextRenderer::CharPtr>& chars) {
  int x = 0;
  for (auto& c : chars) {
    c->x = x;
    x += c->width;
  }
  return x;
}

}  // namespace

std::size_t TextUnitLength(std::string_view text, std::size_t pos, int encoding) {
  std::size_t n = CharLengthAt(text, pos, encoding);
  // A single-byte ASCII letter starts a word: the unit takes the letters that follow, up to 1023
  // bytes, so Latin words wrap whole. For example, "Hello," gives "Hello" and then ",".
  if (n == 1 && IsAsciiLetter(text[pos])) {
    while (pos + n < text.size() && n < kMaxWordBytes && IsAsciiLetter(text[pos + n])) ++n;
  }
  return n;
}

// Returns the character count, or the first negative AddUnit result with `failedAt` set to the
// failing unit's start. Units placed before the failure stay on the page.
int CTextRenderer::AddText(std::string_view text, std::size_t* failedAt) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t n = TextUnitLength(text, pos, encoding_);
    const int result = AddUnit(text.substr(pos, n), {});
    if (result < 0) {
      if (failedAt) *failedAt = pos;
      return result;
    }
    pos += n;
  }
  return charCount_;
}

int CTextRenderer::AddUnit(std::string_view base, std::string_view ruby) {
  // A base of exactly "\n" breaks the line and adds no block.
  if (base == "\n") {
    NewLine();
    return charCount_;
  }
  // CreateBlock advances charCount_ and may clear afterNewline_, so both are saved here and
  // restored when the block is refused.
  const int before = charCount_;
  const bool afterNewline = afterNewline_;
  BlockPtr block = CreateBlock(base, ruby);
  // A block wider than the layer can never fit, so it fails with -1.
  if (block->width > property_.width) {
    charCount_ = before;
    afterNewline_ = afterNewline;
    return -1;
  }
  // A nonzero result means the page height is full, which is reported as -2.
  if (AddBlock(std::move(block)) != 0) {
    charCount_ = before;
    afterNewline_ = afterNewline;
    return -2;
  }
  return charCount_;
}

void CTextRenderer::MoveToNextLine() {
  COneLine& line = *lines_[static_cast<std::size_t>(currentLine_)];
  line.Align(property_);
  // The line is aligned before its height moves the pen down.
  currentY_ += line.height;
  ++currentLine_;
  // After a hang the empty line past the hung one is still there: reuse it.
  if (currentLine_ >= static_cast<int>(lines_.size())) lines_.push_back(CreateLine());
}

void CTextRenderer::NewLine() {
  laidOut_ = false;
  MoveToNextLine();
  afterNewline_ = true;
}

int CTextRenderer::AddBlock(BlockPtr block) { return PlaceBlock(std::move(block)); }

int CTextRenderer::PlaceBlock(BlockPtr block) {
  laidOut_ = false;
  const CProperty& p = property_;
  COneLine& line = *lines_[static_cast<std::size_t>(currentLine_)];

  // On a width overflow, trailing blocks that must not end a line are carried to the next line and
  // placed there again before the new block. At least one block always stays behind.
  if (p.width < line.width + block->width) {
    std::vector<BlockPtr> kept;
    while (line.blocks.size() >= 2 && line.blocks.back()->breakClass == COneBlock::BREAK_NOT_FOOT)
      kept.insert(kept.begin(), line.PopBlock());
    MoveToNextLine();
    for (auto& k : kept) PlaceBlock(std::move(k));
    return PlaceBlock(std::move(block));
  }

  // Checked after any wrap, so it tests the line the block would land on. Returns 1 when the page
  // height is full.
  if (p.height < currentY_ + block->height) return 1;

  // A block barred from starting a line lands at the head of a later line. It can either hang onto
  // the previous line or push that line's last block down to join it.
  if (line.blocks.empty() && block->breakClass == COneBlock::BREAK_NOT_HEAD && currentLine_ > 0) {
    COneLine& previous = *lines_[static_cast<std::size_t>(currentLine_ - 1)];
    // Hanging appends the block to the previous line even past the layer width. The pen goes back
    // up, and MoveToNextLine later reuses the empty line left behind.
    if (p.hung && !pushOut_ && !previous.blocks.empty() && p.width >= previous.width) {
      previous.AppendBlock(std::move(block));
      previous.Align(p);
      --currentLine_;
      currentY_ -= previous.height;
      return 0;
    }
    // pushOut_ stops the pushed-out block from hanging straight back. It is reset once a block is
    // appended normally.
    if (previous.blocks.size() > 1) {
      pushOut_ = true;
      PlaceBlock(previous.PopBlock());
      previous.Align(p);
      return PlaceBlock(std::move(block));
    }
  }

  pushOut_ = false;
  line.AppendBlock(std::move(block));
  return 0;
}

void CTextRenderer::SelectFont(const std::string& face, int size) {
  if (!fonts_) return;
  const int style = property_.style;
  const bool bold = style & STYLE_BOLD, italic = style & STYLE_ITALIC;
  const bool underline = style & STYLE_UNDERLINE, strikeout = style & STYLE_STRIKEOUT;
  // The font is reset only when a property differs, while shadow and outline are applied on every
  // call.
  if (fonts_->GetFace() != face || fonts_->GetSize() != size || fonts_->GetBold() != bold ||
      fonts_->GetItalic() != italic || fonts_->GetUnderline() != underline || fonts_->GetStrikeout() != strikeout)
    fonts_->SetFont(face, 128, size, bold, italic, underline, strikeout, false);
  fonts_->SetShadow(style & STYLE_SHADOW);
  fonts_->SetOutline(style & STYLE_OUTLINE);
}

CTextRenderer::BlockPtr CTextRenderer::CreateBlock(std::string_view base, std::string_view ruby) {
  const CProperty& p = property_;
  auto block = std::make_shared<COneBlock>();
  block->alpha = p.entirealpha;
  block->xscale = p.entirexscale;
  block->yscale = p.entireyscale;
  block->rotate = p.entirerotate;
  block->style = p.style;

  // The first block after a line break is never classed, so the line-break rules skip it. Only
  // single-character bases are classed, and foot wins over head.
  if (afterNewline_) {
    afterNewline_ = false;
  } else if (!base.empty() && CharLengthAt(base, 0, encoding_) == base.size()) {
    const std::string one(base);
    if (head_.count(one)) block->breakClass = COneBlock::BREAK_NOT_HEAD;
    if (foot_.count(one)) block->breakClass = COneBlock::BREAK_NOT_FOOT;
  }

  auto makeRow = [this](std::string_view text, bool isRuby, std::vector<CharPtr>& row) {
    int total = 0;
    for (std::size_t pos = 0; pos < text.size();) {
      const std::size_t n = CharLengthAt(text, pos, encoding_);
      // Without a font renderer every character gets code 0.
      const std::uint32_t code = fonts_ ? fonts_->DecodeChar(text.substr(pos, n)) : 0;
      row.push_back(CreateChar(code, isRuby));
      total += row.back()->width;
      pos += n;
    }
    return total;
  };
  int w1 = 0, w2 = 0;
  if (!base.empty()) {
    SelectFont(p.face, p.size);
    w1 = makeRow(base, false, block->base);
  }
  if (!ruby.empty()) {
    SelectFont(p.rubyface, p.rubysize);
    w2 = makeRow(ruby, true, block->rubies);
  }
  // Each character's width includes kerning, so a row's kerning is taken off before the rows are
  // compared. An empty row subtracts none.
  const int k1 = block->base.empty() ? 0 : p.kerning;
  const int k2 = block->rubies.empty() ? 0 : p.rubykerning;
  // The wider row is set side by side and the narrower one is spread across it. For example, 5
  // ruby characters 12 wide (60) over 2 base characters of 24 + 2 kerning (52 - 2 = 50) give a
  // block 60 wide, with the base spread using gaps of 10 / 3.
  if (w2 - k2 > w1 - k1) {
    block->width = w2;
    SideBySide(block->rubies);
    Spread(block->base, w2 - k2, w1 - k1);
  } else if (w1 - k1 > w2 - k2) {
    block->width = w1;
    SideBySide(block->base);
    Spread(block->rubies, w1 - k1, w2 - k2);
  } else {
    SideBySide(block->base);
    SideBySide(block->rubies);
    block->width = w1;
  }
  block->height = p.LineHeight();
  // The base row sits below the ruby row, the spacing and the style's top offset. Ruby characters
  // sit at spacetop.
  const int baseY = p.rubysize + p.spacetop + p.spacemiddle + p.StyleTopOffset();
  for (auto& c : block->base) c->y = baseY;
  for (auto& c : block->rubies) c->y = p.spacetop;
  return block;
}

CTextRenderer::CharPtr CTextRenderer::CreateChar(std::uint32_t code, bool ruby) {
  auto c = std::make_shared<COneChar>();
  InitChar(*c, code, ruby);
  return c;
}

void CTextRenderer::InitChar(COneChar& ch, std::uint32_t code, bool ruby) {
  const CProperty& p = property_;
  COneChar* c = &ch;
  // Every character takes the next index, even without a font or sprite.
  c->index = charCount_++;
  c->code = code;
  c->ruby = ruby;
  c->alpha = p.alpha;
  c->xscale = p.xscale;
  c->yscale = p.yscale;
  c->rotate = p.rotate;
  if (!fonts_) return;
  const CFontRenderer::CClippedSurface glyph = fonts_->RenderGlyph(code, p.color, p.shadowcolor, p.outlinecolor);
  // With no glyph or no sprite, the width is not set here.
  if (glyph.IsEmpty() || !sprites_) return;
  c->sprite = sprites_->Create();
  if (!c->sprite) return;
  c->sprite->SetSurface(glyph.surface);
  c->sprite->SetClip(glyph.rect);
  c->sprite->SetLayerMode(p.layermode);
  // The width includes the kerning of the character's row.
  c->width = c->sprite->GetWidth() + (ruby ? p.rubykerning : p.kerning);
}

}  // namespace virelle
