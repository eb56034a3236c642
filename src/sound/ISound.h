#pragma once
// A decoded sound source: interleaved little-endian PCM read in order, with the
// intro-and-loop continuation ("X_a" followed by "X_b") done by the decoders.
// Operations that can fail return true on failure.
#include <cstdint>
#include <memory>
#include <string>

namespace virelle {

class CFile;

class ISound {
 public:
  virtual ~ISound() = default;
  // Opens a game file by name; false on success.
  virtual bool Open(const std::string& file) = 0;
  // Up to `count` bytes; fewer only at the end of the data; -1 on a decode error.
  virtual int Read(void* buffer, std::uint32_t count) = 0;
  virtual void Rewind() = 0;
  virtual int GetSamplesPerSecond() const = 0;
  virtual int GetBitsPerSample() const = 0;
  virtual int GetChannels() const = 0;
  // The decoded size of the current file in bytes (0 when unknown).
  virtual std::uint32_t GetTotalBytes() const = 0;
};

// The rates a source may have; anything else is taken for a broken header.
inline constexpr int kMinSoundRate = 1000;
inline constexpr int kMaxSoundRate = 384000;

// The loop file that follows an intro: "dir\bgm_a.ogg" gives "dir\bgm_b.ogg";
// empty when the name without extension does not end in "_a".
std::string IntroLoopName(const std::string& file);

}  // namespace virelle
