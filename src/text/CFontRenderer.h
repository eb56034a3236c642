#pragma once
// Turns character codes into coloured glyph images. Three font sources are tried
// in order (a font file in the game data, a pre-rendered .rft file, an installed
// font); glyphs are drawn once per face, size, style and colour set into shared
// 512 x 512 atlases and handed out as clipped surfaces.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/Geometry.h"
#include "graphics/ISurface.h"
#include "text/CFont.h"

namespace virelle {

class CFileFactory;
class IGraphicLoader;

class CFontRenderer {
 public:
  enum EFlag : std::uint8_t {
    FLAG_BOLD = 0x01,
    FLAG_ITALIC = 0x02,
    FLAG_UNDERLINE = 0x04,
    FLAG_STRIKEOUT = 0x08,
    FLAG_SHADOW = 0x10,
    FLAG_OUTLINE = 0x20,
    FLAG_MONOCHROME = 0x40,
  };

  static constexpr int kAtlasSide = 512;

  // A glyph: a shared surface and the rectangle inside it. Empty for a missing glyph.
  struct CClippedSurface {
    std::shared_ptr<ISurface> surface;
    CRect rect;
    bool IsEmpty() const { return surface == nullptr; }
  };

  // Shelf-packed glyph storage of one size class.
  class CAtlas {
   public:
    // fixedSize false: every glyph gets a surface of its own size.
    CAtlas(std::shared_ptr<ISurfaceFactory> factory, bool fixedSize)
        : factory_(std::move(factory)), fixed_(fixedSize) {}
    // A cleared (transparent) area of width x height; empty on failure.
    CClippedSurface Allocate(int width, int height);
    int GetX() const { return x_; }
    int GetY() const { return y_; }
    int GetShelfHeight() const { return shelf_; }

   private:
    std::shared_ptr<ISurface> NewSurface(int width, int height);
    void ClearRowsTo(int bottom);

    std::shared_ptr<ISurfaceFactory> factory_;
    bool fixed_;
    std::shared_ptr<ISurface> surface_;
    int x_ = 0;
    int y_ = 0;
    int shelf_ = 0;
    int cleared_ = 0;  // rows of surface_ cleared so far, from the top
  };

  // The three sources are made here; `loader` decodes .rft glyph images.
  CFontRenderer(std::shared_ptr<ISurfaceFactory> surfaces, std::shared_ptr<CFileFactory> files,
                std::shared_ptr<IGraphicLoader> loader);
  // With sources of the caller's choice, tried in the given order (tests).
  CFontRenderer(std::shared_ptr<ISurfaceFactory> surfaces, std::vector<std::shared_ptr<CFont>> sources);

  void SetEncoding(int kind);
  int GetEncoding() const { return encoding_; }
  // False when a source provided the face; true when none did (the current
  // source is then unchanged). A face "@" + name is the vertical-writing face of
  // `name` (an installed family, a font file or an .rft prefix): its full-width
  // characters take their vertical alternates and are turned upright for lines
  // that run downward.
  bool SetFont(const std::string& face, int charset, int size, bool bold, bool italic, bool underline,
               bool strikeout, bool monochrome);
  void SetShadow(bool on) { SetFlag(FLAG_SHADOW, on); }
  void SetOutline(bool on) { SetFlag(FLAG_OUTLINE, on); }

  const std::string& GetFace() const { return face_; }
  int GetSize() const { return size_; }
  std::uint8_t GetFlags() const { return flags_; }
  bool GetBold() const { return flags_ & FLAG_BOLD; }
  bool GetItalic() const { return flags_ & FLAG_ITALIC; }
  bool GetUnderline() const { return flags_ & FLAG_UNDERLINE; }
  bool GetStrikeout() const { return flags_ & FLAG_STRIKEOUT; }
  // The source that draws now (null before any SetFont succeeded).
  const CFont* GetCurrentSource() const { return current_.get(); }

  // The code of the character whose bytes start `bytes` in the current encoding.
  std::uint32_t DecodeChar(std::string_view bytes) const;
  // Colours are 0xRRGGBB.
  CClippedSurface RenderGlyph(std::uint32_t code, std::uint32_t color, std::uint32_t shadowColor,
                              std::uint32_t outlineColor);

  // Empties the process-wide glyph cache and atlas table (tests, shut-down).
  static void ClearCaches();

 private:
  void SetFlag(std::uint8_t bit, bool on) { flags_ = on ? (flags_ | bit) : (flags_ & ~bit); }

  std::shared_ptr<ISurfaceFactory> surfaces_;
  std::vector<std::shared_ptr<CFont>> sources_;
  std::shared_ptr<CFont> current_;
  int encoding_ = CHARSET_SJIS;
  std::string face_;
  std::uint32_t faceNumber_ = 0;  // face_ in the glyph cache's keys
  std::uint8_t size_ = 0;
  std::uint8_t flags_ = 0;
  bool vertical_ = false;             // an "@" face
  std::vector<std::uint8_t> turned_;  // the bitmap of the glyph being turned upright
};

// Draws one glyph with its shadow, outline, underline and strikeout passes into
// the 32-bit area `dst` (already cleared), whose size is the glyph cell grown by
// the shadow and outline margins.
struct GlyphPasses {
  std::uint32_t color = 0xFFFFFF;
  std::uint32_t shadowColor = 0;
  std::uint32_t outlineColor = 0;
  bool shadow = false;
  bool outline = false;
  bool underline = false;
  bool strikeout = false;
  bool blank = false;  // a space: only the underline and strikeout bars are drawn
  int underlineSize = 0, underlinePosition = 0;
  int strikeoutSize = 0, strikeoutPosition = 0;
};
void DrawGlyphPasses(const CGlyph& glyph, const GlyphPasses& passes, ISurface& dst, const IRect& area);

}  // namespace virelle
