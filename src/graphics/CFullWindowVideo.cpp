/*
 * Plays a movie over the whole window. Play opens the file and builds the player, a surface of the
 * movie's size and a layer scaled to fit the screen. Poll, called each frame, works out the movie
 * time and has the player write the due picture into the surface. Render clears the screen and
 * draws that layer, and Stop releases the player, layer and surface.
 */
#include "graphics/CFullWindowVideo.h"

#include <algorithm>

namespace virelle {

bool CFullWindowVideo::Play(const std::string& name, std::string& error) {
  if (playing_) Stop();
  lastError_.clear();
  std::unique_ptr<CFile> file = context_.files ? context_.files->Create() : nullptr;
  // Open and the later Create calls return true on failure.
  if (!file || file->Open(name)) {
    error = "cannot open the file";
    return true;
  }
  player_ = factory_ ? factory_(error) : nullptr;
  if (!player_) return true;
  if (player_->Open(std::make_unique<CFileVideoSource>(std::move(file)), error)) {
    player_.reset();
    return true;
  }
  surface_ = context_.surfaceFactory->Create();
  if (!surface_ || surface_->Create(player_->GetWidth(), player_->GetHeight(), PIXELFORMAT_X8R8G8B8, 0)) {
    error = "no surface for the movie's pictures";
    player_.reset();
    return true;
  }
  surface_->Fill(0);
  layer_ = context_.layerFactory->Create();
  layer_->SetSurface(surface_);
  // Fit the picture into the logical screen, centred, keeping its aspect ratio.
  const double sx = double(context_.screenWidth) / double(player_->GetWidth());
  const double sy = double(context_.screenHeight) / double(player_->GetHeight());
  // The smaller ratio fits both sides: a 640×360 movie on an 800×600 screen scales by 1.25 (xscale
  // 81920) to 800×450 and sits at left 0, top 75.
  const double scale = std::min(sx, sy);
  layer_->SetXScale(int(scale * 65536.0 + 0.5));
  layer_->SetYScale(int(scale * 65536.0 + 0.5));
  layer_->SetLeft(int((double(context_.screenWidth) - double(player_->GetWidth()) * scale) / 2.0 + 0.5));
  layer_->SetTop(int((double(context_.screenHeight) - double(player_->GetHeight()) * scale) / 2.0 + 0.5));
  started_ = false;
  shown_ = false;
  playing_ = true;
  soundPlaying_ = sound_ && player_->HasAudio();
  if (soundPlaying_) sound_->Start(*player_);
  return false;
}

void CFullWindowVideo::Stop() {
  if (!playing_ && !player_) return;
  playing_ = false;
  if (soundPlaying_) sound_->Stop();
  soundPlaying_ = false;
  player_.reset();
  layer_.reset();
  surface_.reset();
}

void CFullWindowVideo::Poll(std::uint32_t now) {
  if (!playing_ || !player_) return;
  if (!started_) {
    // Time starts at the first poll, not at Play.
    started_ = true;
    start_ = playedAt_ = now;
    playedMs_ = 0;
  }
  std::uint32_t ms = now - start_;
  if (soundPlaying_) {
    sound_->Pump();
    const std::int64_t played = sound_->PlayedMs();
    if (played != playedMs_) {
      playedMs_ = played;
      playedAt_ = now;
    }
    // Between steps of the track's clock the frame clock carries it on: a track that reported 1000
    // at 5000 and is unchanged at 5016 gives 1016.
    ms = std::uint32_t(playedMs_ + std::int64_t(now - playedAt_));
  }
  std::string error;
  switch (player_->Present(ms, *surface_, error)) {
    case IVideoPlayer::kPlaying:
      shown_ = true;
      // Handing the surface over again tells the layer its picture changed.
      layer_->SetSurface(surface_);
      break;
    case IVideoPlayer::kSame: break;
    case IVideoPlayer::kFailed:
      // The reason is kept before Stop, which leaves lastError_ alone, and the callback runs once
      // the movie is fully stopped.
      lastError_ = error;
      Stop();
      if (onError_) onError_(lastError_);
      break;
    default: Stop(); break;
  }
}

void CFullWindowVideo::Render(const CMatrix2D& base) {
  IGraphicRenderer* renderer = context_.renderer;
  if (!renderer) return;
  renderer->RenderStart();
  renderer->Clear();
  if (layer_ && shown_) layer_->Render(base, 255.0f);
  renderer->RenderEnd();
}

}  // namespace virelle
