#include "text/VerticalAlternates.h"

#include <hb.h>

#include <limits>

namespace virelle {

CVerticalAlternates::CVerticalAlternates(const std::uint8_t* data, std::size_t size, long index) {
  if (!data || size == 0 || size > std::numeric_limits<unsigned int>::max() || index < 0) return;
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(data), static_cast<unsigned int>(size),
                                   HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  hb_face_t* face = hb_face_create(blob, static_cast<unsigned int>(index));
  font_ = hb_font_create(face);  // OpenType functions: cmap and GSUB of the bytes
  hb_face_destroy(face);
  hb_blob_destroy(blob);
  buffer_ = hb_buffer_create();
}

CVerticalAlternates::~CVerticalAlternates() {
  hb_buffer_destroy(buffer_);
  hb_font_destroy(font_);
}

std::uint32_t CVerticalAlternates::GlyphFor(std::uint32_t ch) {
  if (!font_ || !buffer_ || !hb_buffer_allocation_successful(buffer_)) return 0;
  hb_buffer_clear_contents(buffer_);
  const hb_codepoint_t text = ch;
  hb_buffer_add_codepoints(buffer_, &text, 1, 0, 1);
  // Top to bottom switches "vert" on; it is named as well for fonts whose lookups
  // only a requested feature reaches.
  hb_buffer_set_direction(buffer_, HB_DIRECTION_TTB);
  hb_buffer_set_language(buffer_, hb_language_from_string("ja", -1));
  hb_buffer_guess_segment_properties(buffer_);
  const hb_script_t script = hb_buffer_get_script(buffer_);
  if (script == HB_SCRIPT_COMMON || script == HB_SCRIPT_INHERITED || script == HB_SCRIPT_UNKNOWN)
    hb_buffer_set_script(buffer_, HB_SCRIPT_HAN);  // punctuation: the script of the text around it
  const hb_feature_t vert{HB_TAG('v', 'e', 'r', 't'), 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END};
  hb_shape(font_, buffer_, &vert, 1);
  unsigned int count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer_, &count);
  return count == 1 && info ? info[0].codepoint : 0;
}

}  // namespace virelle
