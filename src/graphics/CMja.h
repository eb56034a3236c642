#pragma once
// A .mja movie: JPEG frames, each optionally followed by a greyscale JPEG giving
// its alpha, decoded one at a time into a surface that an image layer shows.
//
//   "MJA", flags (bit 0: every frame has an alpha image), frame rate (uint32 LE),
//   then per frame: colour length (uint32 LE), colour JPEG[, alpha length, alpha JPEG].
//
// Frames are reached only moving forward through the file, record by record; the
// loop restarts at frame 0. Sizes read from the file are checked against what is
// left of it, so a damaged file ends playback at its last good frame.
#include <cstdint>
#include <memory>
#include <vector>

#include "file/CFile.h"
#include "graphics/CJpg.h"
#include "graphics/EngineClock.h"
#include "graphics/ISurface.h"

namespace virelle {

class CMja {
 public:
  static constexpr std::uint8_t kFlagAlpha = 1;

  virtual ~CMja() = default;
  // Reads the header and decodes frame 0 into `surface`; true on failure (wrong
  // magic, no frame rate, no decodable first frame).
  virtual bool Open(std::shared_ptr<ISurface> surface, std::unique_ptr<CFile> file, bool loop);
  // Decodes the frame due at the engine clock; called once per drawn frame.
  virtual void Advance();
  // The same at an explicit time.
  void AdvanceTo(std::uint32_t now);

  bool IsStopped() const { return msPerFrame_ == 0.0f; }
  std::uint8_t GetFlags() const { return flags_; }
  // Index of the frame in the surface, -1 before the first.
  std::int64_t GetFrame() const { return frame_; }
  // JPEG decodes so far (frames skipped by a lag are not decoded).
  std::uint64_t GetDecodeCount() const { return decodes_; }
  // Increases whenever the surface got a new picture.
  std::uint64_t GetVersion() const { return decodes_; }

 private:
  // True on failure (the end of the file, or a damaged frame).
  bool Decode(std::int64_t n);
  bool ReadLength(std::uint32_t& length);
  bool ReadRecord(std::vector<std::uint8_t>& buffer, std::uint32_t& length);
  bool SkipRecord();

  CJpg jpg_;
  std::shared_ptr<ISurface> surface_;
  std::unique_ptr<CFile> file_;
  bool loop_ = false;
  std::uint8_t flags_ = 0;
  float msPerFrame_ = 0.0f;  // 0: stopped
  std::uint32_t startTime_ = 0;
  bool started_ = false;
  std::vector<std::uint8_t> colour_;  // reused; grows to the largest frame
  std::vector<std::uint8_t> alpha_;
  std::int64_t lastRecord_ = -1;  // the colour record of the decoded frame
  std::int64_t nextRecord_ = 0;   // the record the file position is at
  std::int64_t frame_ = -1;
  std::int64_t fileSize_ = 0;
  std::uint64_t decodes_ = 0;
  CMovingPictureToken moving_;
};

}  // namespace virelle
