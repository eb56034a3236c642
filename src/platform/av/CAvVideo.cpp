/*
 * Plays a movie with FFmpeg, reading its bytes from an IVideoSource through custom AVIO callbacks.
 * Open finds the streams, opens the decoders and decodes the first picture. Present moves between
 * the current and pending frames by timestamp and scales the due picture to BGRA on the target,
 * while ReadAudio hands out resampled 16-bit sound. Both share one demuxer: reading ahead for
 * sound queues picture packets in videoQueue_, which DecodeNextPicture feeds first, and sound
 * packets met while seeking pictures are decoded straight into sound_.
 */
#include "platform/av/CAvVideo.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

namespace virelle {

namespace {

constexpr int kIoBufferSize = 32768;
// Bounds the sound read ahead of the picture (a file with sound and no pictures
// for a long stretch must not fill memory): 4 MB of packets queued.
constexpr std::size_t kMaxQueuedVideoPackets = 4096;

std::string Reason(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

int ReadCallback(void* opaque, std::uint8_t* buffer, int size) {
  auto* source = static_cast<IVideoSource*>(opaque);
  const std::uint32_t n = source->Read(buffer, std::uint32_t(std::max(size, 0)));
  // A read of zero bytes is reported to FFmpeg as end of file.
  return n == 0 ? AVERROR_EOF : int(n);
}

std::int64_t SeekCallback(void* opaque, std::int64_t offset, int whence) {
  auto* source = static_cast<IVideoSource*>(opaque);
  // AVSEEK_SIZE asks for the total size instead of a move; other origins map to 0, 1 or 2 for
  // Seek, and an unknown one fails with -1.
  if (whence & AVSEEK_SIZE) return source->Size();
  whence &= ~AVSEEK_FORCE;
  const int origin = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? 1 : whence == SEEK_END ? 2 : -1;
  return origin < 0 ? -1 : source->Seek(offset, origin);
}

AVCodecContext* OpenDecoder(AVFormatContext* format, int stream, std::string& error) {
  const AVCodecParameters* parameters = format->streams[stream]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
  if (!codec) {
    error = std::string("no decoder for ") + avcodec_get_name(parameters->codec_id);
    return nullptr;
  }
  AVCodecContext* context = avcodec_alloc_context3(codec);
  if (!context) {
    error = "out of memory";
    return nullptr;
  }
  int result = avcodec_parameters_to_context(context, parameters);
  if (result >= 0) {
    // Telling the decoder the stream's time base lets it interpret the packets' timestamps.
    context->pkt_timebase = format->streams[stream]->time_base;
    result = avcodec_open2(context, codec, nullptr);
  }
  // avcodec_free_context sets context to null, so a failure returns nullptr with error filled.
  if (result < 0) {
    error = Reason(result);
    avcodec_free_context(&context);
  }
  return context;
}

}  // namespace

CAvVideo::~CAvVideo() { Close(); }

// Each free accepts null, so Close works on a partly opened player; Open calls it first to start
// clean.
void CAvVideo::Close() {
  for (AVPacket* packet : videoQueue_) av_packet_free(&packet);
  videoQueue_.clear();
  av_frame_free(&current_);
  av_frame_free(&pending_);
  av_frame_free(&audioFrame_);
  avcodec_free_context(&video_);
  avcodec_free_context(&audio_);
  sws_freeContext(sws_);
  sws_ = nullptr;
  swr_free(&swr_);
  avformat_close_input(&format_);
  if (io_) {
    // The AVIO buffer is freed from the context, since FFmpeg may have replaced the one allocated
    // in Open.
    av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
  source_.reset();
}

bool CAvVideo::Open(std::unique_ptr<IVideoSource> source, std::string& error) {
  Close();
  source_ = std::move(source);
  if (!source_) {
    error = "cannot open the file";
    return true;
  }
  auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferSize));
  io_ = buffer ? avio_alloc_context(buffer, kIoBufferSize, 0, source_.get(), ReadCallback, nullptr, SeekCallback)
               : nullptr;
  format_ = avformat_alloc_context();
  if (!io_ || !format_) {
    // When only format_ failed, the buffer already belongs to io_ and is freed later by Close.
    if (!io_) av_free(buffer);
    error = "out of memory";
    return true;
  }
  format_->pb = io_;
  int result = avformat_open_input(&format_, nullptr, nullptr, nullptr);
  if (result < 0) {
    error = Reason(result);  // avformat_open_input frees the context on failure
    return true;
  }
  result = avformat_find_stream_info(format_, nullptr);
  if (result < 0) {
    error = Reason(result);
    return true;
  }
  videoStream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (videoStream_ < 0) {
    error = "no video stream";
    return true;
  }
  video_ = OpenDecoder(format_, videoStream_, error);
  if (!video_) return true;
  width_ = video_->width;
  height_ = video_->height;
  if (width_ <= 0 || height_ <= 0 || width_ > 16384 || height_ > 16384) {
    error = "invalid picture size";
    return true;
  }
  const AVRational rate = format_->streams[videoStream_]->avg_frame_rate;
  // Example: a rate of 30000/1001 gives 1000 × 1001 / 30000 ≈ 33.37 ms per picture.
  if (rate.num > 0 && rate.den > 0) frameMs_ = 1000.0 * rate.den / rate.num;
  // Passing videoStream_ as the related stream prefers the sound that belongs with the chosen
  // pictures.
  audioStream_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, videoStream_, nullptr, 0);
  if (audioStream_ >= 0) {
    std::string ignored;  // a sound track that cannot be decoded leaves the movie silent
    audio_ = OpenDecoder(format_, audioStream_, ignored);
    // Sound read before the mixer asks is kept in the mixer's usual format.
    if (audio_ && ConfigureSound(44100, 2)) avcodec_free_context(&audio_);
  }
  current_ = av_frame_alloc();
  pending_ = av_frame_alloc();
  audioFrame_ = av_frame_alloc();
  if (!current_ || !pending_ || !audioFrame_) {
    error = "out of memory";
    return true;
  }
  // The first picture must decode, or the file is no movie we can play.
  if (!DecodeNextPicture()) {
    // error_ is empty when the file simply held no decodable picture.
    error = error_.empty() ? "no picture in the file" : error_;
    return true;
  }
  return false;
}

double CAvVideo::PictureMs(const AVFrame* frame) const {
  // best_effort_timestamp is preferred, with pts as fallback; -1 means the picture has no time.
  // Example: pts 90000 in a 1/90000 time base gives 1000 ms.
  std::int64_t pts = frame->best_effort_timestamp;
  if (pts == AV_NOPTS_VALUE) pts = frame->pts;
  if (pts == AV_NOPTS_VALUE) return -1.0;
  return double(pts) * av_q2d(format_->streams[videoStream_]->time_base) * 1000.0;
}

// Returns false when nothing more could be read: out of memory, end of file, a read error or a
// packet the decoder rejected; error_ is set in each case except plain end of file.
bool CAvVideo::ReadPacket(bool queueVideo) {
  AVPacket* packet = av_packet_alloc();
  if (!packet) {
    error_ = "out of memory";
    return false;
  }
  const int result = av_read_frame(format_, packet);
  if (result < 0) {
    av_packet_free(&packet);
    if (result != AVERROR_EOF) error_ = Reason(result);
    fileEnded_ = true;
    return false;
  }
  if (packet->stream_index == audioStream_ && audio_) {
    DecodeAudio(packet);
    av_packet_free(&packet);
    return true;
  }
  if (packet->stream_index != videoStream_) {
    av_packet_free(&packet);
    return true;
  }
  // Picture packets read ahead for the sound are queued, up to kMaxQueuedVideoPackets.
  if (queueVideo && videoQueue_.size() < kMaxQueuedVideoPackets) {
    videoQueue_.push_back(packet);
    return true;
  }
  if (queueVideo) {
    av_packet_free(&packet);  // the picture is too far behind: drop rather than grow
    return true;
  }
  const int sent = avcodec_send_packet(video_, packet);
  av_packet_free(&packet);
  if (sent < 0 && sent != AVERROR(EAGAIN)) {
    error_ = Reason(sent);
    return false;
  }
  return true;
}

// On EAGAIN the decoder is fed from videoQueue_ first, keeping packet order, then from the file;
// once the file has ended, a single drain lets held-back pictures out. Returns true with pending_
// filled.
bool CAvVideo::DecodeNextPicture() {
  for (;;) {
    const int received = avcodec_receive_frame(video_, pending_);
    if (received >= 0) {
      hasPending_ = true;
      const double ms = PictureMs(pending_);
      // firstPts_ keeps the first known time, so pictures are timed from zero.
      if (firstPts_ < 0.0 && ms >= 0.0) firstPts_ = ms;
      return true;
    }
    if (received == AVERROR_EOF) return false;
    if (received != AVERROR(EAGAIN)) {
      error_ = Reason(received);
      return false;
    }
    if (!videoQueue_.empty()) {
      AVPacket* packet = videoQueue_.front();
      videoQueue_.pop_front();
      const int sent = avcodec_send_packet(video_, packet);
      av_packet_free(&packet);
      if (sent < 0 && sent != AVERROR(EAGAIN)) {
        error_ = Reason(sent);
        return false;
      }
      continue;
    }
    if (fileEnded_) {
      // pictureFlushed_ limits the drain to one; after it, the decoder's end of file ends the
      // loop.
      if (pictureFlushed_) return false;
      pictureFlushed_ = true;
      avcodec_send_packet(video_, nullptr);  // drain the pictures held back
      continue;
    }
    // At plain end of file ReadPacket sets fileEnded_ and leaves error_ empty, so the loop
    // continues into the drain.
    if (!ReadPacket(false) && !error_.empty()) return false;
  }
}

// Returns kPlaying when a new picture was drawn, kSame when the shown one stays, kEnded after the
// last picture's time, and kFailed with error filled.
int CAvVideo::Present(std::uint32_t ms, ISurface& target, std::string& error) {
  if (!video_) {
    error = "not open";
    return kFailed;
  }
  bool changed = false;
  double lastMs = 0.0;
  // Every pending picture already due is taken, so a late call skips pictures instead of showing
  // each one. Example: firstPts_ 500 and a pending picture at 540 give 40 ms, kept back while ms
  // is 30.
  while (hasPending_) {
    double pictureMs = PictureMs(pending_);
    // Pictures without a time follow the one before at the frame rate.
    pictureMs = pictureMs < 0.0 ? lastMs + frameMs_ : pictureMs - std::max(firstPts_, 0.0);
    // With no current picture, the first one is taken whatever its time.
    if (hasCurrent_ && pictureMs > double(ms)) break;
    std::swap(current_, pending_);
    hasCurrent_ = true;
    hasPending_ = false;
    changed = true;
    lastMs = pictureMs;
    // A false result with error_ empty just means no more pictures; hasPending_ is then false and
    // the loop ends.
    if (!DecodeNextPicture() && !error_.empty()) {
      error = error_;
      return kFailed;
    }
  }
  if (!changed) {
    if (hasPending_) return kSame;
    // The last picture stays for one frame time, then the movie is over.
    const double last = PictureMs(current_);
    // Example: last picture at 1500 ms, firstPts_ 500 and frameMs_ 40 give an end at 1040 ms.
    const double end = (last < 0.0 ? 0.0 : last - std::max(firstPts_, 0.0)) + frameMs_;
    return double(ms) >= end ? kEnded : kSame;
  }
  // The cached context is reused while sizes and format stay the same; the picture is scaled to
  // the target's size.
  sws_ = sws_getCachedContext(sws_, current_->width, current_->height, AVPixelFormat(current_->format),
                              target.GetWidth(), target.GetHeight(), AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr,
                              nullptr, nullptr);
  if (!sws_) {
    error = "unsupported picture format";
    return kFailed;
  }
  target.Lock();
  std::uint8_t* rows[4] = {target.GetLine(0), nullptr, nullptr, nullptr};
  int pitches[4] = {target.GetPitch(), 0, 0, 0};
  // If the target gives no line, nothing is drawn but the call still returns kPlaying.
  if (rows[0]) sws_scale(sws_, current_->data, current_->linesize, 0, current_->height, rows, pitches);
  target.Unlock();
  return kPlaying;
}

void CAvVideo::DecodeAudio(AVPacket* packet) {
  if (avcodec_send_packet(audio_, packet) < 0) return;  // a damaged sound packet is skipped
  while (avcodec_receive_frame(audio_, audioFrame_) >= 0) {
    if (!swr_ || swrRate_ == 0) {
      av_frame_unref(audioFrame_);
      continue;  // nobody asked for sound yet
    }
    // swr_get_out_samples bounds the output per channel; sound_ grows by that many interleaved
    // samples, then shrinks to what swr_convert produced.
    const int room = swr_get_out_samples(swr_, audioFrame_->nb_samples);
    if (room > 0) {
      const std::size_t old = sound_.size();
      sound_.resize(old + std::size_t(room) * std::size_t(swrChannels_));
      std::uint8_t* out = reinterpret_cast<std::uint8_t*>(sound_.data() + old);
      const int got = swr_convert(swr_, &out, room, const_cast<const std::uint8_t**>(audioFrame_->extended_data),
                                  audioFrame_->nb_samples);
      sound_.resize(old + std::size_t(std::max(got, 0)) * std::size_t(swrChannels_));
    }
    av_frame_unref(audioFrame_);
  }
}

// Returns true on failure. swrRate_ is zeroed first, so DecodeAudio discards sound until a
// converter is ready; audio_ must be open.
bool CAvVideo::ConfigureSound(int rate, int channels) {
  swr_free(&swr_);
  swrRate_ = 0;
  AVChannelLayout layout;
  av_channel_layout_default(&layout, channels);
  if (swr_alloc_set_opts2(&swr_, &layout, AV_SAMPLE_FMT_S16, rate, &audio_->ch_layout, audio_->sample_fmt,
                          audio_->sample_rate, 0, nullptr) < 0 ||
      swr_init(swr_) < 0) {
    swr_free(&swr_);
    return true;
  }
  swrRate_ = rate;
  swrChannels_ = channels;
  return false;
}

std::size_t CAvVideo::ReadAudio(std::int16_t* out, std::size_t frames, int rate, int channels) {
  // More than eight channels, or a non-positive rate, gives no sound.
  if (!audio_ || rate <= 0 || channels <= 0 || channels > 8) return 0;
  // A new rate or channel count rebuilds the converter before any sound is read.
  if ((!swr_ || rate != swrRate_ || channels != swrChannels_) && ConfigureSound(rate, channels)) return 0;
  const std::size_t want = frames * std::size_t(channels);
  // Read ahead (queueing the pictures' packets) until enough sound is decoded.
  while (sound_.size() - soundRead_ < want && !fileEnded_ && videoQueue_.size() < kMaxQueuedVideoPackets)
    if (!ReadPacket(true)) break;
  // Fewer frames than asked come back once the file ends or the picture queue is full.
  const std::size_t n = std::min(want, sound_.size() - soundRead_);
  std::memcpy(out, sound_.data() + soundRead_, n * sizeof(std::int16_t));
  soundRead_ += n;
  // Once more than 65536 samples are consumed and they make up over half of sound_, the consumed
  // front is erased. Example: 70000 read of 120000 erases 70000 and leaves 50000.
  if (soundRead_ > (1u << 16) && soundRead_ * 2 > sound_.size()) {
    sound_.erase(sound_.begin(), sound_.begin() + std::ptrdiff_t(soundRead_));
    soundRead_ = 0;
  }
  // The count is returned in frames, one sample per channel each.
  return n / std::size_t(channels);
}

}  // namespace virelle

// An unmangled exported entry point that stores a new CAvVideo player in out.
extern "C" __attribute__((visibility("default"))) void virelle_av_create_player(
    std::unique_ptr<virelle::IVideoPlayer>* out) {
  *out = std::make_unique<virelle::CAvVideo>();
}
