#pragma once
// A full-window movie's sound track in the sound mixer: decoded samples are pushed
// each frame into a CPushSound, whose played frames are the movie's clock.
#include <memory>
#include <vector>

#include "graphics/IVideoPlayer.h"
#include "sound/CPushSound.h"

namespace virelle {

class CMovieSound : public IMovieSound {
 public:
  explicit CMovieSound(std::shared_ptr<CSoundMixer> mixer) : mixer_(std::move(mixer)) {}
  void Start(IVideoPlayer& player) override;
  void Pump() override;
  std::int64_t PlayedMs() const override;
  void Stop() override;

 private:
  std::shared_ptr<CSoundMixer> mixer_;
  IVideoPlayer* player_ = nullptr;
  std::unique_ptr<CPushSound> track_;
  std::vector<std::int16_t> buffer_;
  bool ended_ = false;
};

}  // namespace virelle
