#pragma once
// The full-window movie of the "video" tag without "id": the movie fills the
// logical screen keeping its aspect ratio (black bars) and is drawn through the
// active renderer instead of the layer tree while it plays. The picture follows
// the sound track's clock, carried on by the frame clock between its steps and
// when the track stalls or has played out; without sound, the frame clock from
// the first poll. Headless runs (whose sound clock is the virtual clock) show the
// same frames every time.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "graphics/CGraphicsContext.h"
#include "graphics/IVideoPlayer.h"
#include "interpreter/IScriptServices.h"

namespace virelle {

class CFullWindowVideo : public IVideoHost {
 public:
  using PlayerFactory = std::function<std::unique_ptr<IVideoPlayer>(std::string& error)>;

  explicit CFullWindowVideo(CGraphicsContext& context, PlayerFactory factory = CreateAvVideoPlayer)
      : context_(context), factory_(std::move(factory)) {}

  // Starts `name` (a loose file first, then the archives); true on failure with
  // the reason in `error`. A playing movie is stopped first.
  bool Play(const std::string& name, std::string& error);
  bool IsPlaying() override { return playing_; }
  void Stop() override;
  // Decodes the picture due at `now`; ends the movie at its end or on an error
  // (the reason is then in LastError()).
  void Poll(std::uint32_t now);
  // Draws the current picture letterboxed onto the logical screen (`base` maps
  // it into the back buffer).
  void Render(const CMatrix2D& base);
  const std::string& LastError() const { return lastError_; }
  // Plays the sound tracks; while one plays, the picture follows its clock.
  void SetSound(IMovieSound* sound) { sound_ = sound; }
  // Called when a playing movie fails (a damaged file), with the reason.
  void SetOnError(std::function<void(const std::string&)> onError) { onError_ = std::move(onError); }

 private:
  CGraphicsContext& context_;
  PlayerFactory factory_;
  IMovieSound* sound_ = nullptr;
  bool soundPlaying_ = false;
  std::int64_t playedMs_ = 0;      // the track's clock when it last moved
  std::uint32_t playedAt_ = 0;     // the frame time it last moved at
  std::function<void(const std::string&)> onError_;
  std::unique_ptr<IVideoPlayer> player_;
  std::shared_ptr<ISurface> surface_;
  std::shared_ptr<ILayer> layer_;
  std::uint32_t start_ = 0;
  bool started_ = false;
  bool playing_ = false;
  bool shown_ = false;  // a picture is in the surface
  std::string lastError_;
};

}  // namespace virelle
