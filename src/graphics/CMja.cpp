#include "graphics/CMja.h"

#include <cmath>
#include <cstring>

#include "graphics/EngineClock.h"

namespace virelle {

namespace {
constexpr std::int32_t kHeaderSize = 8;
}  // namespace

bool CMja::Open(std::shared_ptr<ISurface> surface, std::unique_ptr<CFile> file, bool loop) {
  surface_ = std::move(surface);
  file_ = std::move(file);
  loop_ = loop;
  started_ = false;
  startTime_ = 0;
  msPerFrame_ = 0.0f;
  lastRecord_ = -1;
  nextRecord_ = 0;
  frame_ = -1;
  if (!surface_ || !file_) return true;
  fileSize_ = file_->GetSize();
  std::uint8_t head[4];
  if (file_->Seek(0, 0) != 0 || file_->Read(head, 4) != 4 || std::memcmp(head, "MJA", 3) != 0) return true;
  flags_ = head[3];
  std::uint32_t rate = 0;
  if (ReadLength(rate)) return true;
  // A zero rate shows the first frame and stays there.
  msPerFrame_ = rate != 0 ? 1000.0f / float(rate) : 0.0f;
  if (Decode(0)) {
    msPerFrame_ = 0.0f;
    return true;
  }
  return false;
}

bool CMja::ReadLength(std::uint32_t& length) {
  std::uint8_t b[4];
  if (file_->Read(b, 4) != 4) return true;
  length = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
  return false;
}

bool CMja::ReadRecord(std::vector<std::uint8_t>& buffer, std::uint32_t& length) {
  if (ReadLength(length)) return true;
  const std::int64_t left = fileSize_ - std::int64_t(file_->Tell());
  if (length == 0 || std::int64_t(length) > left) return true;
  if (buffer.size() < length) buffer.resize(length);
  if (file_->Read(buffer.data(), length) != length) return true;
  ++nextRecord_;
  return false;
}

bool CMja::SkipRecord() {
  std::uint32_t length = 0;
  if (ReadLength(length)) return true;
  const std::int64_t left = fileSize_ - std::int64_t(file_->Tell());
  if (std::int64_t(length) > left || file_->Seek(std::int32_t(length), 1) != 0) return true;
  ++nextRecord_;
  return false;
}

bool CMja::Decode(std::int64_t n) {
  if (n == frame_) return false;
  const std::int64_t records = (flags_ & kFlagAlpha) ? 2 : 1;
  const std::int64_t target = n * records;
  // Frame 0 (and a frame behind the file position, which only a clock that went
  // back can ask for) is reached from the first record.
  if (n == 0 || target < nextRecord_ || nextRecord_ < 0) {
    if (file_->Seek(kHeaderSize, 0) != 0) return true;
    nextRecord_ = 0;
  }
  // After a failed read the position is unknown: the next decode starts from the header.
  auto fail = [this] {
    nextRecord_ = -1;
    return true;
  };
  while (nextRecord_ < target)
    if (SkipRecord()) return fail();
  std::uint32_t colourLength = 0, alphaLength = 0;
  if (ReadRecord(colour_, colourLength)) return fail();
  if (records == 2 && ReadRecord(alpha_, alphaLength)) return fail();
  lastRecord_ = target;
  if (jpg_.LoadFromMemory(surface_.get(), colour_.data(), colourLength, records == 2 ? alpha_.data() : nullptr,
                          alphaLength))
    return true;
  frame_ = n;
  ++decodes_;
  return false;
}

void CMja::Advance() { AdvanceTo(EngineNow()); }

void CMja::AdvanceTo(std::uint32_t now) {
  if (IsStopped()) return;
  if (!started_) {
    started_ = true;
    startTime_ = now;
  }
  const double index = std::floor(double(now - startTime_) / double(msPerFrame_));
  const std::int64_t n = index < 4.0e9 ? std::int64_t(index) : std::int64_t(4e9);
  if (!Decode(n)) return;
  // The end of the file (or a damaged frame): a loop starts over at frame 0, a
  // movie that cannot restart keeps its last decoded picture.
  if (loop_) {
    startTime_ = now;
    if (!Decode(0)) return;
  }
  msPerFrame_ = 0.0f;
}

}  // namespace virelle
