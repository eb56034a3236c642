#pragma once
// The FFmpeg movie player (libavformat, libavcodec, libswscale, libswresample):
// reads through the engine's file object, decodes the video stream and converts
// the picture due into the movie surface; decodes the sound track into a queue
// the sound mixer pulls from. Built into its own module, libvirelle_av.so.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "graphics/IVideoPlayer.h"

struct AVFormatContext;
struct AVIOContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;
struct SwrContext;

namespace virelle {

class CAvVideo : public IVideoPlayer {
 public:
  CAvVideo() = default;
  ~CAvVideo() override;
  CAvVideo(const CAvVideo&) = delete;
  CAvVideo& operator=(const CAvVideo&) = delete;

  bool Open(std::unique_ptr<IVideoSource> source, std::string& error) override;
  int GetWidth() const override { return width_; }
  int GetHeight() const override { return height_; }
  int Present(std::uint32_t ms, ISurface& target, std::string& error) override;
  bool HasAudio() const override { return audio_ != nullptr; }
  std::size_t ReadAudio(std::int16_t* out, std::size_t frames, int rate, int channels) override;
  bool AudioEnded() const override { return !audio_ || (fileEnded_ && soundRead_ >= sound_.size()); }

 private:
  // Decodes the next picture into pending_; false at the end of the stream or on
  // an error (then error_ is set).
  bool DecodeNextPicture();
  // Reads one packet and hands it to its decoder; false at the end of the file or
  // on an error. Video packets are queued when `queueVideo` (audio is read ahead).
  bool ReadPacket(bool queueVideo);
  void DecodeAudio(AVPacket* packet);
  // (Re)creates the sound converter; true on failure.
  bool ConfigureSound(int rate, int channels);
  double PictureMs(const AVFrame* frame) const;
  void Close();

  std::unique_ptr<IVideoSource> source_;
  AVFormatContext* format_ = nullptr;
  AVIOContext* io_ = nullptr;
  AVCodecContext* video_ = nullptr;
  AVCodecContext* audio_ = nullptr;
  SwsContext* sws_ = nullptr;
  SwrContext* swr_ = nullptr;
  AVFrame* current_ = nullptr;  // the picture on screen
  AVFrame* pending_ = nullptr;  // the next picture, decoded ahead
  AVFrame* audioFrame_ = nullptr;
  std::deque<AVPacket*> videoQueue_;  // video packets read while filling the sound queue
  std::vector<std::int16_t> sound_;   // converted samples not yet pulled
  std::size_t soundRead_ = 0;
  int swrRate_ = 0, swrChannels_ = 0;
  int videoStream_ = -1, audioStream_ = -1;
  int width_ = 0, height_ = 0;
  double frameMs_ = 40.0;
  double firstPts_ = -1.0;
  bool hasPending_ = false;
  bool hasCurrent_ = false;
  bool fileEnded_ = false;
  bool pictureFlushed_ = false;
  std::string error_;
};

}  // namespace virelle
