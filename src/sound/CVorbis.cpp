/*
 * Decodes Ogg Vorbis through libvorbisfile, which pulls its bytes through callbacks on a CFile, so
 * any file the factory opens can be decoded. CStream owns one file and its decoder. CVorbis swaps
 * in a new CStream when it opens a file, continues into the loop file, or restarts an unseekable
 * stream. Read fills the caller's buffer with whole 16-bit little-endian signed frames and moves
 * on to the loop file when the first file ends.
 */
#include "sound/CVorbis.h"

#include <vorbis/vorbisfile.h>

#include <climits>
#include <cstring>

namespace virelle {

// One open decoder over one file. The file outlives the decoder.
struct CVorbis::CStream {
  std::unique_ptr<CFile> file;
  OggVorbis_File vf{};
  bool open = false;
  int rate = 0;
  int channels = 0;
  std::uint32_t totalBytes = 0;

  ~CStream() {
    if (open) ov_clear(&vf);
  }

  static std::size_t ReadCb(void* ptr, std::size_t size, std::size_t n, void* source) {
    auto* self = static_cast<CStream*>(source);
    const std::uint64_t bytes = std::uint64_t(size) * n;
    if (bytes == 0 || size == 0) return 0;
    // The request is capped at 1 GiB so it fits the 32-bit read. The bytes read are turned back
    // into whole items, and a trailing partial item is not counted.
    const std::uint32_t want = std::uint32_t(std::min<std::uint64_t>(bytes, 1u << 30));
    return self->file->Read(ptr, want) / size;
  }
  static int SeekCb(void* source, ogg_int64_t offset, int whence) {
    auto* self = static_cast<CStream*>(source);
    // Offsets that do not fit the file layer's 32-bit seek fail with -1, which libvorbisfile
    // treats as a failed seek.
    if (offset > INT32_MAX || offset < INT32_MIN) return -1;
    return self->file->Seek(std::int32_t(offset), whence);
  }
  static long TellCb(void* source) { return static_cast<CStream*>(source)->file->Tell(); }

  // True on failure.
  bool Start(std::unique_ptr<CFile> f) {
    file = std::move(f);
    // The close callback is null because the CFile is owned by the unique_ptr and goes with the
    // stream.
    const ov_callbacks callbacks{&ReadCb, &SeekCb, nullptr, &TellCb};
    if (ov_open_callbacks(this, &vf, nullptr, 0, callbacks) != 0) return true;
    // Set only after a successful open, so the destructor clears only an initialised decoder; a
    // format rejected below is still cleared.
    open = true;
    const vorbis_info* info = ov_info(&vf, -1);
    // Mono and stereo only: the players mix two channels.
    if (!info || (info->channels != 1 && info->channels != 2) || info->rate < kMinSoundRate ||
        info->rate > kMaxSoundRate)
      return true;
    rate = int(info->rate);
    channels = info->channels;
    // Unseekable streams report 0 total bytes. Example: 44100 samples per channel in stereo give
    // 44100*2*2 = 176400 bytes; larger totals are capped at UINT32_MAX.
    const ogg_int64_t samples = ov_seekable(&vf) ? ov_pcm_total(&vf, -1) : 0;
    const ogg_int64_t bytes = samples > 0 ? samples * channels * 2 : 0;
    totalBytes = std::uint32_t(std::min<ogg_int64_t>(bytes, UINT32_MAX));
    return false;
  }
};

CVorbis::CVorbis(std::shared_ptr<CFileFactory> files) : files_(std::move(files)) {}
CVorbis::~CVorbis() = default;

bool CVorbis::Open(const std::string& file) {
  if (!files_) return true;
  std::unique_ptr<CFile> f = files_->Create();
  if (!f || f->Open(file)) return true;
  if (OpenFile(std::move(f))) return true;
  name_ = file;
  return false;
}

bool CVorbis::OpenFile(std::unique_ptr<CFile> file) {
  // Everything is reset first, so a failed open leaves a decoder whose Read returns -1. name_
  // stays empty, which blocks the loop continuation.
  stream_.reset();
  name_.clear();
  continued_ = false;
  rate_ = channels_ = 0;
  totalBytes_ = 0;
  if (!file) return true;
  auto stream = std::make_unique<CStream>();
  if (stream->Start(std::move(file))) return true;
  rate_ = stream->rate;
  channels_ = stream->channels;
  totalBytes_ = stream->totalBytes;
  stream_ = std::move(stream);
  return false;
}

bool CVorbis::ContinueWithLoopFile() {
  const std::string next = IntroLoopName(name_);
  // Continues at most once and never follows the loop file further. On any failure the current
  // stream is kept and Read ends there.
  if (continued_ || next.empty() || !files_) return true;
  std::unique_ptr<CFile> f = files_->Create();
  if (!f || f->Open(next)) return true;
  auto stream = std::make_unique<CStream>();
  // The player converts one format; a loop file of another format ends the sound.
  if (stream->Start(std::move(f)) || stream->rate != rate_ || stream->channels != channels_) return true;
  stream_ = std::move(stream);
  totalBytes_ = stream_->totalBytes;
  name_ = next;
  continued_ = true;
  return false;
}

int CVorbis::Read(void* buffer, std::uint32_t count) {
  if (!stream_) return -1;
  auto* out = static_cast<char*>(buffer);
  const std::uint32_t frame = std::uint32_t(channels_) * 2;
  // Only whole frames are read; for example, a stereo frame is 4 bytes, so a count of 1026 becomes
  // 1024.
  count -= count % frame;
  std::uint32_t done = 0;
  int holes = 0;
  while (done < count) {
    int section = 0;
    // Each ov_read asks for at most 1 MiB so the length fits its int parameter.
    const int want = int(std::min<std::uint32_t>(count - done, 1u << 20));
    const long got = ov_read(&stream_->vf, out + done, want, 0, 2, 1, &section);
    // Up to 63 holes are skipped per Read; the 64th is treated as an error.
    if (got == OV_HOLE && ++holes < 64) continue;  // a gap in the data: decoding goes on after it
    // An error after some data returns what was already read, and -1 only when nothing was read.
    if (got < 0) return done > 0 ? int(done) : -1;
    if (got == 0) {
      // At the end of a stream, Read switches to the loop file or stops with what it has, possibly
      // 0.
      if (ContinueWithLoopFile()) break;
      continue;
    }
    // A chained stream whose format changes cannot be mixed as one sound.
    const vorbis_info* info = ov_info(&stream_->vf, section);
    if (!info || info->channels != channels_ || info->rate != rate_) return done > 0 ? int(done) : -1;
    done += std::uint32_t(got);
  }
  return int(done);
}

void CVorbis::Rewind() {
  if (!stream_) return;
  // Seekable streams rewind in place. After a continuation that is the loop file, not the intro.
  if (ov_seekable(&stream_->vf)) {
    ov_raw_seek(&stream_->vf, 0);
    return;
  }
  // An unseekable stream starts over from its file.
  std::unique_ptr<CFile> f = stream_->file->Clone(false);
  const std::string name = stream_->file->GetFileName();
  auto stream = std::make_unique<CStream>();
  if (f && !f->Open(name) && !stream->Start(std::move(f))) stream_ = std::move(stream);
}

}  // namespace virelle
