/*
 * Decodes PNG data held in memory into an ISurface and encodes a surface into a byte vector, with
 * libpng doing the work through memory callbacks. Load checks the signature, the IHDR position and
 * every chunk length itself. ReadHeader then picks transforms so libpng's rows match the chosen
 * surface format, and ReadRows decodes straight into the surface's locked lines. SaveWithText
 * builds png_text entries and row pointers, and WriteImage encodes into a local vector that
 * replaces the output only on success. Errors are reported by a true return.
 */
#include "graphics/CPng.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <memory>

namespace virelle {

// libpng reports errors by longjmp. Every function below that calls setjmp keeps
// only trivially destructible locals, so the jump never skips a destructor; the
// C++ containers they need are prepared by their callers.
namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// Cap on what libpng may allocate for one chunk: 16 << 20 bytes is 16 MiB.
constexpr png_alloc_size_t kMaxChunkBytes = 16u << 20;

// Read cursor over the caller's buffer; pos never exceeds size, because every read is checked
// against the remaining bytes first.
struct MemoryReader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  // size - pos cannot wrap because pos stays within size; a short read raises a libpng error,
  // which SilentError turns into a longjmp back to the active setjmp.
  if (length > reader->size - reader->pos) png_error(png, "truncated");
  std::memcpy(out, reader->data + reader->pos, length);
  reader->pos += length;
}

void WriteToVector(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  // Appends each block libpng emits, so the vector grows into the whole encoded file.
  out->insert(out->end(), data, data + length);
}

void FlushNothing(png_structp) {}
void IgnoreWarning(png_structp, png_const_charp) {}
// Failures are reported by the return value; nothing is printed.
void SilentError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Every chunk must fit in the bytes that follow it, so no chunk can make libpng
// allocate more than the file holds; true when one does not.
bool HasOversizedChunk(const std::uint8_t* data, std::size_t size) {
  // Chunks start after the 8-byte signature; each has a 4-byte big-endian length, a 4-byte type,
  // the data and a 4-byte CRC, 12 bytes beyond its data.
  std::size_t pos = 8;
  while (size - pos >= 8) {
    const std::size_t length = static_cast<std::size_t>(data[pos]) << 24 | static_cast<std::size_t>(data[pos + 1]) << 16 |
                               static_cast<std::size_t>(data[pos + 2]) << 8 | data[pos + 3];
    // The data must fit after the length and type. Example: size 100, pos 8, IHDR length 13: 13 <=
    // 84 and 25 <= 92, so pos moves to 33.
    if (length > size - pos - 8) return true;
    if (std::memcmp(data + pos + 4, "IEND", 4) == 0) break;
    if (length + 12 > size - pos) return true;  // no room for the CRC
    // pos stays <= size, so size - pos in the loop condition never wraps; fewer than 8 bytes left
    // ends the scan with false.
    pos += length + 12;
  }
  return false;
}

// State shared by the setjmp helpers; it lives in Load's frame, so it survives a longjmp out of
// them.
struct ReadContext {
  png_structp png = nullptr;
  png_infop info = nullptr;
  MemoryReader reader{};
  png_uint_32 width = 0, height = 0;
  int format = -1;
};

// Reads the header and picks the transformations; true on failure.
bool ReadHeader(ReadContext& ctx) {
  if (setjmp(png_jmpbuf(ctx.png))) return true;
  png_set_read_fn(ctx.png, &ctx.reader, ReadFromMemory);
  // Images wider or taller than 16384 pixels make png_read_info fail.
  png_set_user_limits(ctx.png, 16384, 16384);
  png_set_chunk_malloc_max(ctx.png, kMaxChunkBytes);
  png_read_info(ctx.png, ctx.info);
  int depth = 0, colorType = 0;
  png_get_IHDR(ctx.png, ctx.info, &ctx.width, &ctx.height, &depth, &colorType, nullptr, nullptr, nullptr);
  // Maps each colour type to a surface format and the transforms that make rows match it; RGB
  // types with other bit depths fail here.
  switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
      // Grey decodes to one byte per pixel; 1, 2 and 4-bit samples are widened to 8.
      if (depth < 8) png_set_expand_gray_1_2_4_to_8(ctx.png);
      ctx.format = PIXELFORMAT_A8;
      break;
    case PNG_COLOR_TYPE_RGB:
      if (depth != 8 && depth != 16) return true;
      // A 0xFF fourth byte pads RGB to 4 bytes per pixel.
      png_set_filler(ctx.png, 0xFF, PNG_FILLER_AFTER);
      ctx.format = PIXELFORMAT_X8R8G8B8;
      break;
    case PNG_COLOR_TYPE_PALETTE:
      png_set_palette_to_rgb(ctx.png);
      png_set_filler(ctx.png, 0xFF, PNG_FILLER_AFTER);
      ctx.format = PIXELFORMAT_X8R8G8B8;
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      png_set_gray_to_rgb(ctx.png);
      ctx.format = PIXELFORMAT_A8R8G8B8;
      break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      if (depth != 8 && depth != 16) return true;
      ctx.format = PIXELFORMAT_A8R8G8B8;
      break;
    default:
      return true;
  }
  // 16-bit samples are cut to 8 for every colour type, so each format gets 8-bit channels.
  if (depth == 16) png_set_strip_16(ctx.png);
  png_set_bgr(ctx.png);
  // Lets png_read_image run every interlace pass, so rows come out whole either way.
  png_set_interlace_handling(ctx.png);
  // Must follow the transforms so png_get_rowbytes reports the transformed row length that Load
  // compares with the pitch.
  png_read_update_info(ctx.png, ctx.info);
  return false;
}

// Decodes every row into `rows`; true on failure.
bool ReadRows(ReadContext& ctx, png_bytepp rows) {
  if (setjmp(png_jmpbuf(ctx.png))) return true;
  png_read_image(ctx.png, rows);
  png_read_end(ctx.png, nullptr);
  return false;
}

struct ReadGuard {
  ReadContext& ctx;
  // Destroys the read struct on every return from Load after creation; info is passed only when it
  // exists.
  ~ReadGuard() { png_destroy_read_struct(&ctx.png, ctx.info ? &ctx.info : nullptr, nullptr); }
};

struct WriteContext {
  png_structp png = nullptr;
  png_infop info = nullptr;
};

bool WriteImage(WriteContext& ctx, std::vector<std::uint8_t>* out, int level, png_uint_32 width, png_uint_32 height,
                int colorType, bool dropFiller, png_textp texts, int textCount, png_bytepp rows) {
  if (setjmp(png_jmpbuf(ctx.png))) return true;
  png_set_write_fn(ctx.png, out, WriteToVector, FlushNothing);
  png_set_filter(ctx.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(ctx.png, level);
  png_set_IHDR(ctx.png, ctx.info, width, height, 8, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
               PNG_FILTER_TYPE_BASE);
  if (textCount > 0) png_set_text(ctx.png, ctx.info, texts, textCount);
  png_write_info(ctx.png, ctx.info);
  // Set after png_write_info: rows in memory are B, G, R(, A) and are swapped to RGB order on
  // output.
  png_set_bgr(ctx.png);
  // X8R8G8B8 rows carry a fourth byte but are written as 3-channel RGB, so the byte after each
  // pixel is dropped.
  if (dropFiller) png_set_filler(ctx.png, 0, PNG_FILLER_AFTER);
  png_write_image(ctx.png, rows);
  png_write_end(ctx.png, ctx.info);
  return false;
}

}  // namespace

void CPng::GetExtensions(std::vector<std::string>& extensions) const {
  extensions.push_back("png");
  extensions.push_back("PNG");
}

bool CPng::Load(ISurface* surface, const std::uint8_t* data, std::size_t size) {
  // Needs at least 16 bytes: four signature bytes and IHDR as the first chunk type, at offset 12.
  if (data == nullptr || size < 16 || std::memcmp(data, kSignature, 4) != 0 || std::memcmp(data + 12, "IHDR", 4) != 0)
    return true;
  if (HasOversizedChunk(data, size)) return true;
  ReadContext ctx;
  ctx.reader = MemoryReader{data, size, 0};
  ctx.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, SilentError, IgnoreWarning);
  if (ctx.png == nullptr) return true;
  ctx.info = png_create_info_struct(ctx.png);
  // Made before the info check so the read struct is freed even when info creation failed.
  ReadGuard guard{ctx};
  if (ctx.info == nullptr) return true;
  if (ReadHeader(ctx)) return true;

  // Cleared only after the header parsed, so a failed load keeps the previous texts.
  texts_.clear();
  png_textp texts = nullptr;
  const int count = png_get_text(ctx.png, ctx.info, &texts, nullptr);
  for (int i = 0; i < count; ++i) {
    // A null key becomes the empty key; a later duplicate key overwrites the earlier text.
    texts_[texts[i].key ? texts[i].key : ""] =
        std::string(texts[i].text ? texts[i].text : "", texts[i].text ? texts[i].text_length : 0);
  }
  if (surface == nullptr) return false;

  if (surface->Create(static_cast<int>(ctx.width), static_cast<int>(ctx.height), ctx.format, 0)) return true;
  // libpng writes rowbytes into each surface line, so the two must be equal; e.g. a 10-pixel RGB
  // row becomes 40 bytes after the filler.
  if (png_get_rowbytes(ctx.png, ctx.info) != static_cast<std::size_t>(surface->GetPitch())) return true;
  surface->Lock();
  // Built here, outside ReadRows, so a longjmp never skips a vector destructor.
  std::vector<png_bytep> rows(ctx.height);
  bool failed = false;
  for (png_uint_32 y = 0; y < ctx.height; ++y) {
    rows[y] = surface->GetLine(static_cast<int>(y));
    if (rows[y] == nullptr) failed = true;
  }
  if (!failed) failed = ReadRows(ctx, rows.data());
  surface->Unlock();
  return failed;
}

bool CPng::SaveWithText(ISurface& surface, std::vector<std::uint8_t>& out, int level, const TextMap& texts) {
  int colorType = 0;
  switch (surface.GetFormat()) {
    case PIXELFORMAT_A8: colorType = PNG_COLOR_TYPE_GRAY; break;
    case PIXELFORMAT_X8R8G8B8: colorType = PNG_COLOR_TYPE_RGB; break;
    case PIXELFORMAT_A8R8G8B8: colorType = PNG_COLOR_TYPE_RGB_ALPHA; break;
    default: return true;
  }
  if (surface.GetWidth() <= 0 || surface.GetHeight() <= 0) return true;

  std::vector<std::string> keys, values;  // png_text needs mutable char pointers
  std::vector<png_text> entries;
  // Reserving stops the strings from moving, so the data() pointers kept in entries stay valid as
  // more are pushed.
  keys.reserve(texts.size());
  values.reserve(texts.size());
  for (const auto& [key, value] : texts) {
    keys.push_back(key);
    values.push_back(value);
    png_text entry{};
    entry.compression = PNG_TEXT_COMPRESSION_NONE;
    entry.key = keys.back().data();
    entry.text = values.back().data();
    entry.text_length = values.back().size();
    entries.push_back(entry);
  }

  surface.Lock();
  std::vector<png_bytep> rows(static_cast<std::size_t>(surface.GetHeight()));
  bool failed = false;
  // A null line fails the save before libpng is used; the surface is still unlocked below.
  for (int y = 0; y < surface.GetHeight(); ++y) {
    rows[y] = surface.GetLine(y);
    if (rows[y] == nullptr) failed = true;
  }
  WriteContext ctx;
  if (!failed) {
    ctx.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, SilentError, IgnoreWarning);
    if (ctx.png) ctx.info = png_create_info_struct(ctx.png);
    failed = ctx.png == nullptr || ctx.info == nullptr;
  }
  std::vector<std::uint8_t> encoded;
  if (!failed) {
    failed = WriteImage(ctx, &encoded, level, static_cast<png_uint_32>(surface.GetWidth()),
                        static_cast<png_uint_32>(surface.GetHeight()), colorType,
                        surface.GetFormat() == PIXELFORMAT_X8R8G8B8, entries.data(), static_cast<int>(entries.size()),
                        rows.data());
  }
  // Freed on each path where creation was tried, failures included.
  if (ctx.png) png_destroy_write_struct(&ctx.png, ctx.info ? &ctx.info : nullptr);
  surface.Unlock();
  // On failure out keeps its old contents.
  if (!failed) out.swap(encoded);
  return failed;
}

}  // namespace virelle
