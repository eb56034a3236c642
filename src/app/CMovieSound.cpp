#include "app/CMovieSound.h"

namespace virelle {

void CMovieSound::Start(IVideoPlayer& player) {
  Stop();
  player_ = &player;
  ended_ = false;
  // The player converts to the mixer's own format, so the push source only queues.
  track_ = std::make_unique<CPushSound>(mixer_, kMixRate, 2);
  if (track_->Start()) track_.reset();  // every mixer slot taken: the movie plays silent
  Pump();
}

void CMovieSound::Pump() {
  if (!track_ || ended_) return;
  const std::size_t room = track_->Writable();
  if (room == 0) return;
  buffer_.resize(room * 2);
  const std::size_t got = player_->ReadAudio(buffer_.data(), room, kMixRate, 2);
  if (got > 0) {
    track_->Push(buffer_.data(), got);
  } else if (player_->AudioEnded()) {
    track_->EndOfData();
    ended_ = true;
  }
}

std::int64_t CMovieSound::PlayedMs() const {
  return track_ ? std::int64_t(track_->Played() * 1000 / kMixRate) : 0;
}

void CMovieSound::Stop() {
  track_.reset();
  player_ = nullptr;
}

}  // namespace virelle
