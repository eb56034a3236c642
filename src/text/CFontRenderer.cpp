#include "text/CFontRenderer.h"

#include <cstring>
#include <map>
#include <unordered_map>

#include "text/CFreeTypeFont.h"
#include "text/CRenderedFont.h"
#include "text/CSystemFont.h"
#include "text/CharCode.h"
#include "text/VerticalText.h"

namespace virelle {
namespace {

// Face names as small numbers, so that a cache key is a few integers. Numbers are
// never reused: renderers keep the number of their current face.
std::uint32_t FaceNumber(const std::string& face) {
  static std::unordered_map<std::string, std::uint32_t> numbers;
  return numbers.try_emplace(face, static_cast<std::uint32_t>(numbers.size())).first->second;
}

// Set in a key's flag byte for a glyph turned upright, beside the renderer's own
// flags, so that it never shares an entry with the plain glyph of the same code.
constexpr std::uint8_t kUprightKey = 0x80;

struct GlyphKey {
  std::uint32_t face, color, shadowColor, outlineColor;
  std::uint8_t size, flags;
  std::uint32_t code;
  bool operator==(const GlyphKey&) const = default;
};

struct GlyphKeyHash {
  std::size_t operator()(const GlyphKey& k) const {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::uint64_t v : {std::uint64_t(k.face), std::uint64_t(k.color), std::uint64_t(k.shadowColor),
                            std::uint64_t(k.outlineColor), std::uint64_t(k.size) << 8 | k.flags, std::uint64_t(k.code)})
      h = (h ^ v) * 0x100000001b3ull;
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};

std::unordered_map<GlyphKey, CFontRenderer::CClippedSurface, GlyphKeyHash>& GlyphCache() {
  static std::unordered_map<GlyphKey, CFontRenderer::CClippedSurface, GlyphKeyHash> cache;
  return cache;
}

std::map<int, std::unique_ptr<CFontRenderer::CAtlas>>& AtlasTable() {
  static std::map<int, std::unique_ptr<CFontRenderer::CAtlas>> table;
  return table;
}

}  // namespace

std::shared_ptr<ISurface> CFontRenderer::CAtlas::NewSurface(int width, int height) {
  if (!factory_) return nullptr;
  std::shared_ptr<ISurface> s = factory_->Create();
  // Not cleared here: areas are cleared as they are handed out.
  if (!s || s->Create(width, height, PIXELFORMAT_A8R8G8B8, 0)) return nullptr;
  return s;
}

// Rows below `cleared_` have never been handed out, so whole rows can be cleared
// the first time an area reaches them: one contiguous sweep per shelf, which also
// brings the shelf's fresh memory into the cache before its glyphs are drawn,
// instead of one short, cold row piece per glyph.
void CFontRenderer::CAtlas::ClearRowsTo(int bottom) {
  for (; cleared_ < bottom; ++cleared_) {
    std::uint8_t* row = surface_->GetLine(cleared_);
    if (row) std::memset(row, 0, static_cast<std::size_t>(surface_->GetPitch()));
  }
}

CFontRenderer::CClippedSurface CFontRenderer::CAtlas::Allocate(int width, int height) {
  if (width <= 0 || height <= 0) return {};
  // A glyph too big for a shelf gets a surface of its own.
  if (!fixed_ || width > kAtlasSide || height > kAtlasSide) {
    auto s = NewSurface(width, height);
    if (!s) return {};
    s->Clear();
    return CClippedSurface{s, CRect(0, 0, width, height, true)};
  }
  if (!surface_) {
    surface_ = NewSurface(kAtlasSide, kAtlasSide);
    cleared_ = 0;
  }
  if (x_ + width > kAtlasSide) {
    x_ = 0;
    y_ += shelf_;
    shelf_ = 0;
  }
  if (y_ + height > kAtlasSide) {
    surface_ = NewSurface(kAtlasSide, kAtlasSide);
    x_ = y_ = shelf_ = cleared_ = 0;
  }
  if (!surface_) return {};
  shelf_ = std::max(shelf_, height);
  ClearRowsTo(y_ + height);
  CClippedSurface out{surface_, CRect(x_, y_, width, height, true)};
  x_ += width;
  return out;
}

CFontRenderer::CFontRenderer(std::shared_ptr<ISurfaceFactory> surfaces, std::shared_ptr<CFileFactory> files,
                             std::shared_ptr<IGraphicLoader> loader)
    : surfaces_(std::move(surfaces)) {
  sources_.push_back(std::make_shared<CFreeTypeFont>(files));
  sources_.push_back(std::make_shared<CRenderedFont>(files, std::move(loader)));
  sources_.push_back(std::make_shared<CSystemFont>());
}

CFontRenderer::CFontRenderer(std::shared_ptr<ISurfaceFactory> surfaces, std::vector<std::shared_ptr<CFont>> sources)
    : surfaces_(std::move(surfaces)), sources_(std::move(sources)) {}

void CFontRenderer::SetEncoding(int kind) {
  encoding_ = kind;
  for (auto& source : sources_) source->SetEncoding(kind);
}

bool CFontRenderer::SetFont(const std::string& face, int charset, int size, bool bold, bool italic, bool underline,
                            bool strikeout, bool monochrome) {
  face_ = face;
  faceNumber_ = FaceNumber(face);
  vertical_ = !face.empty() && face[0] == '@';
  const std::string name = vertical_ ? face.substr(1) : face;
  size_ = static_cast<std::uint8_t>(size);
  SetFlag(FLAG_BOLD, bold);
  SetFlag(FLAG_ITALIC, italic);
  SetFlag(FLAG_UNDERLINE, underline);
  SetFlag(FLAG_STRIKEOUT, strikeout);
  SetFlag(FLAG_MONOCHROME, monochrome);
  for (auto& source : sources_) {
    if (!source->SelectFont(name, charset, size_, bold, italic, monochrome)) {
      current_ = source;
      return false;
    }
  }
  return true;
}

std::uint32_t CFontRenderer::DecodeChar(std::string_view bytes) const { return DecodeCharCode(bytes, encoding_); }

CFontRenderer::CClippedSurface CFontRenderer::RenderGlyph(std::uint32_t code, std::uint32_t color,
                                                          std::uint32_t shadowColor, std::uint32_t outlineColor) {
  if (!current_ || code == 0) return {};
  const bool upright = vertical_ && IsUprightInVerticalText(CodeToUnicode(code, encoding_));
  const std::uint8_t keyFlags = upright ? static_cast<std::uint8_t>(flags_ | kUprightKey) : flags_;
  const GlyphKey key{faceNumber_, color, shadowColor, outlineColor, size_, keyFlags, code};
  auto cached = GlyphCache().find(key);
  if (cached != GlyphCache().end()) return cached->second;

  std::unique_ptr<CAtlas>& atlas = AtlasTable()[size_ / 8];
  if (!atlas) atlas = std::make_unique<CAtlas>(surfaces_, true);

  CGlyph glyph;
  if (upright ? current_->GetVerticalGlyph(code, glyph) : current_->GetGlyph(code, glyph)) return {};
  if (upright) glyph = TurnUpright(glyph, turned_);
  GlyphPasses passes;
  passes.color = color;
  passes.shadowColor = shadowColor;
  passes.outlineColor = outlineColor;
  passes.shadow = flags_ & FLAG_SHADOW;
  passes.outline = flags_ & FLAG_OUTLINE;
  passes.underline = flags_ & FLAG_UNDERLINE;
  passes.strikeout = flags_ & FLAG_STRIKEOUT;
  passes.underlineSize = current_->GetUnderlineSize();
  passes.underlinePosition = current_->GetUnderlinePosition();
  passes.strikeoutSize = current_->GetStrikeoutSize();
  passes.strikeoutPosition = current_->GetStrikeoutPosition();
  passes.blank = code == 32 || code == 0x3000 || (!current_->IsUtf8() && code == 0x8140);

  const int s = passes.shadow ? 1 : 0;
  const int o = passes.outline ? 1 : 0;
  CClippedSurface area = atlas->Allocate(glyph.advance + s + 2 * o, glyph.height + s + 2 * o);
  if (area.IsEmpty()) return {};
  if (!passes.blank || passes.underline || passes.strikeout) DrawGlyphPasses(glyph, passes, *area.surface, area.rect);
  GlyphCache()[key] = area;
  return area;
}

void CFontRenderer::ClearCaches() {
  GlyphCache().clear();
  AtlasTable().clear();
}

}  // namespace virelle
