/*
 * Parses a RIFF WAVE header by walking its chunks, then reads raw PCM bytes from the data chunk in
 * place, counting position_ against dataSize_ so that no read passes the chunk's end. Only
 * uncompressed PCM is accepted: 8 or 16 bits, mono or stereo, at a rate within the sound limits,
 * with format fields that agree with each other. When the data runs out, Read switches once to the
 * loop file by parsing it as a second CWave and taking over its file and data bounds.
 */
#include "sound/CWave.h"

#include <cstring>

namespace virelle {
namespace {

// Little-endian fields, as RIFF stores them.
std::uint32_t Le32(const unsigned char* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::uint16_t Le16(const unsigned char* p) { return std::uint16_t(p[0] | p[1] << 8); }

// Reads exactly `n` bytes at `offset`; true on failure.
bool ReadAt(CFile& file, std::uint32_t offset, void* out, std::uint32_t n) {
  // Offsets above INT32_MAX cannot reach the 32-bit Seek and fail; a short read fails too.
  if (offset > 0x7fffffffu || file.Seek(std::int32_t(offset), 0) != 0) return true;
  return file.Read(out, n) != n;
}

// The next chunk's offset: RIFF pads a chunk of odd size with one byte.
std::uint64_t NextChunk(std::uint64_t at, std::uint32_t size) { return at + 8 + std::uint64_t(size) + (size & 1u); }

}  // namespace

bool CWave::Open(const std::string& file) {
  if (!files_) return true;
  std::unique_ptr<CFile> f = files_->Create();
  if (!f || f->Open(file)) return true;
  if (OpenFile(std::move(f))) return true;
  name_ = file;
  continued_ = false;
  return false;
}

bool CWave::OpenFile(std::unique_ptr<CFile> file) {
  // Every field is reset first. On a parse failure the file is dropped, so Read returns -1.
  file_ = std::move(file);
  name_.clear();
  rate_ = bits_ = channels_ = 0;
  dataStart_ = dataSize_ = position_ = 0;
  if (!file_ || Parse()) {
    file_.reset();
    rate_ = bits_ = channels_ = 0;
    return true;
  }
  return false;
}

bool CWave::Parse() {
  CFile& f = *file_;
  const std::int32_t signedSize = f.GetSize();
  // GetSize is signed; a negative size or one under 12 bytes leaves no room for the RIFF header.
  if (signedSize < 12) return true;
  const std::uint64_t size = std::uint64_t(signedSize);
  unsigned char head[12];
  if (ReadAt(f, 0, head, 12) || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
    return true;

  // Chunks up to "fmt ".
  std::uint64_t at = 12;
  unsigned char chunk[8];
  std::uint32_t chunkSize = 0;
  for (;;) {
    // Each chunk header must lie inside the file, so a walk past the end fails. Offsets add up in
    // 64 bits, and the size check keeps them below 2^31 before the 32-bit cast.
    if (at + 8 > size || ReadAt(f, std::uint32_t(at), chunk, 8)) return true;
    chunkSize = Le32(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0) break;
    at = NextChunk(at, chunkSize);
  }
  unsigned char fmt[16];
  if (chunkSize < 16 || ReadAt(f, std::uint32_t(at + 8), fmt, 16)) return true;
  const unsigned tag = Le16(fmt), channels = Le16(fmt + 2), bits = Le16(fmt + 14), align = Le16(fmt + 12);
  const std::uint32_t rate = Le32(fmt + 4), perSecond = Le32(fmt + 8);
  // Format tag 1 is uncompressed PCM.
  if (tag != 1 || (channels != 1 && channels != 2) || (bits != 8 && bits != 16)) return true;
  if (rate < std::uint32_t(kMinSoundRate) || rate > std::uint32_t(kMaxSoundRate)) return true;
  // The byte rate and block align must match the other fields; for example, 16-bit stereo at 44100
  // Hz needs 176400 bytes per second and an align of 4.
  if (std::uint64_t(perSecond) != std::uint64_t(channels) * rate * bits / 8 || align != channels * bits / 8)
    return true;

  // From the end of "fmt " to "data".
  at = NextChunk(at, chunkSize);
  for (;;) {
    if (at + 8 > size || ReadAt(f, std::uint32_t(at), chunk, 8)) return true;
    chunkSize = Le32(chunk + 4);
    if (std::memcmp(chunk, "data", 4) == 0) break;
    at = NextChunk(at, chunkSize);
  }
  // A data chunk that claims more than the file holds ends with the file; a
  // trailing partial frame is never played.
  std::uint64_t data = std::min<std::uint64_t>(chunkSize, size - (at + 8));
  data -= data % align;
  channels_ = int(channels);
  bits_ = int(bits);
  rate_ = int(rate);
  dataStart_ = std::uint32_t(at + 8);
  dataSize_ = std::uint32_t(data);
  position_ = 0;
  // Leaves the file at the first sample byte, where Read starts.
  return f.Seek(std::int32_t(dataStart_), 0) != 0;
}

bool CWave::ContinueWithLoopFile() {
  const std::string next = IntroLoopName(name_);
  if (continued_ || next.empty() || !files_) return true;
  // The current format is saved before the loop file is opened, for the comparison below.
  const int rate = rate_, bits = bits_, channels = channels_;
  std::unique_ptr<CFile> f = files_->Create();
  if (!f || f->Open(next)) return true;
  // A temporary CWave parses the loop file, and its file is moved out only on success, so on
  // failure the current file stays.
  CWave loop(files_);
  if (loop.OpenFile(std::move(f))) return true;
  // The player converts one format; a loop file of another format ends the sound.
  if (loop.rate_ != rate || loop.bits_ != bits || loop.channels_ != channels) return true;
  file_ = std::move(loop.file_);
  dataStart_ = loop.dataStart_;
  dataSize_ = loop.dataSize_;
  position_ = 0;
  name_ = next;
  continued_ = true;
  return false;
}

int CWave::Read(void* buffer, std::uint32_t count) {
  if (!file_) return -1;
  auto* out = static_cast<unsigned char*>(buffer);
  std::uint32_t done = 0;
  while (done < count) {
    if (position_ >= dataSize_) {
      if (ContinueWithLoopFile()) break;
      continue;
    }
    // Reads no further than the data chunk; for example, with 100 bytes left and 4096 asked it
    // reads 100, then tries the loop file or stops.
    const std::uint32_t want = std::min(count - done, dataSize_ - position_);
    const std::uint32_t got = file_->Read(out + done, want);
    done += got;
    position_ += got;
    if (got < want) {
      position_ = dataSize_;  // the file ended early: no more data
      break;
    }
  }
  // Capped to int's range. At the end of the data Read returns 0, and -1 only when there is no
  // file.
  return int(std::min<std::uint32_t>(done, 0x7fffffffu));
}

void CWave::Rewind() {
  if (!file_) return;
  // Goes to the start of the current data chunk, which after a continuation belongs to the loop
  // file.
  position_ = 0;
  file_->Seek(std::int32_t(dataStart_), 0);
}

}  // namespace virelle
