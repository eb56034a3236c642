#pragma once
// A movie decoder behind the full-window "video" tag. The FFmpeg implementation
// lives in a module of its own (libvirelle_av.so beside the executable), loaded
// the first time a movie plays, so starting the engine never loads FFmpeg.
#include <climits>
#include <cstdint>
#include <memory>
#include <string>

#include "file/CFile.h"
#include "graphics/ISurface.h"

namespace virelle {

// What the player reads a movie through. Header-only on purpose: the module
// links nothing of the engine, so it may only use interfaces whose type
// information every user carries with it.
class IVideoSource {
 public:
  virtual ~IVideoSource() = default;
  // Reads up to `count` bytes; the number read, 0 at the end.
  virtual std::uint32_t Read(void* buffer, std::uint32_t count) = 0;
  // origin 0 from the start, 1 from the current position, 2 from the end; the new
  // position, or -1 when the seek fails.
  virtual std::int64_t Seek(std::int64_t offset, int origin) = 0;
  virtual std::int64_t Size() = 0;
};

// A game file (loose or from an archive) as a movie source.
class CFileVideoSource : public IVideoSource {
 public:
  explicit CFileVideoSource(std::unique_ptr<CFile> file) : file_(std::move(file)) {}
  std::uint32_t Read(void* buffer, std::uint32_t count) override { return file_->Read(buffer, count); }
  std::int64_t Seek(std::int64_t offset, int origin) override {
    if (offset < INT32_MIN || offset > INT32_MAX || file_->Seek(std::int32_t(offset), origin) != 0) return -1;
    return file_->Tell();
  }
  std::int64_t Size() override { return file_->GetSize(); }

 private:
  std::unique_ptr<CFile> file_;
};

class IVideoPlayer {
 public:
  enum EPresent : int {
    kPlaying = 0,  // a new picture, the one due, is in the surface
    kEnded = 1,    // past the last picture (the surface keeps the last one)
    kFailed = 2,   // a read or decode error; the reason is in `error`
    kSame = 3,     // the picture due is already in the surface
  };

  virtual ~IVideoPlayer() = default;
  // Opens the movie read through `source`; true on failure with the reason in `error`.
  virtual bool Open(std::unique_ptr<IVideoSource> source, std::string& error) = 0;
  virtual int GetWidth() const = 0;
  virtual int GetHeight() const = 0;
  // Puts into `target` (format 1, the movie's size) the last picture whose
  // presentation time is at or before `ms` milliseconds from the start. Pictures
  // only move forward; pictures already late are decoded but not converted.
  virtual int Present(std::uint32_t ms, ISurface& target, std::string& error) = 0;
  // The sound track: interleaved signed 16-bit samples at `rate` Hz in `channels`
  // channels, decoded ahead up to the picture; returns the frames written.
  virtual bool HasAudio() const = 0;
  virtual std::size_t ReadAudio(std::int16_t* out, std::size_t frames, int rate, int channels) = 0;
  // Every sample of the sound track has been read.
  virtual bool AudioEnded() const = 0;
};

// Plays a movie's sound track through the sound mixer and gives its clock.
class IMovieSound {
 public:
  virtual ~IMovieSound() = default;
  // Begins the track of `player` (which outlives the track until Stop).
  virtual void Start(IVideoPlayer& player) = 0;
  // Moves decoded sound into the mixer; once per frame on the main thread.
  virtual void Pump() = 0;
  // Milliseconds of the track played so far.
  virtual std::int64_t PlayedMs() const = 0;
  virtual void Stop() = 0;
};

// Makes a player of the FFmpeg module, loading it on first use; null with the
// reason in `error` when the module cannot be loaded.
std::unique_ptr<IVideoPlayer> CreateAvVideoPlayer(std::string& error);

// The module's factory function (extern "C", stores a new player in its argument).
inline constexpr const char* kAvModuleFactory = "virelle_av_create_player";
inline constexpr const char* kAvModuleFile = "libvirelle_av.so";

}  // namespace virelle
