/*
 * Decodes the best video stream of a movie with FFmpeg and turns each picture into BGRA in one
 * reused CSurface. Each picture is then handed to a CMjaWriter, which MakeFromMovie creates once
 * the decoder has opened. Without a positive fps every decoded picture becomes one frame. With
 * one, output frame n, at time n/fps seconds, shows the latest picture whose time has been
 * reached, so pictures are repeated or dropped. Errors are printed to stderr and return 1; success
 * returns 0.
 */
#include "MovieFrames.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "graphics/CSurface.h"

namespace virelle {

namespace {

std::string Reason(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// Frees the FFmpeg objects of one conversion, whatever way it ends.
struct Resources {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* sws = nullptr;
  // The five pointers start null, and an early return can leave any of them unset.
  ~Resources() {
    sws_freeContext(sws);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
  }
};

}  // namespace

int MakeFromMovie(const std::string& path, int fps, bool alpha, int quality, std::unique_ptr<CMjaWriter>& writer) {
  auto fail = [&path](const std::string& why) {
    std::fprintf(stderr, "virelle-mja: %s: %s\n", path.c_str(), why.c_str());
    return 1;
  };
  Resources r;
  int result = avformat_open_input(&r.format, path.c_str(), nullptr, nullptr);
  if (result < 0) return fail(Reason(result));
  if ((result = avformat_find_stream_info(r.format, nullptr)) < 0) return fail(Reason(result));
  const int stream = av_find_best_stream(r.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (stream < 0) return fail("no video stream");
  const AVCodec* decoder = avcodec_find_decoder(r.format->streams[stream]->codecpar->codec_id);
  if (!decoder) return fail("no decoder for this video stream");
  r.codec = avcodec_alloc_context3(decoder);
  if (!r.codec || avcodec_parameters_to_context(r.codec, r.format->streams[stream]->codecpar) < 0)
    return fail("cannot set up the decoder");
  if ((result = avcodec_open2(r.codec, decoder, nullptr)) < 0) return fail(Reason(result));
  const AVRational rate = r.format->streams[stream]->avg_frame_rate;
  // For example, an average rate of 30000/1001 gives 29.97, which rounds to 30. A missing rate
  // also gives 30, and the max keeps a rate below 0.5 from becoming 0.
  const int ownFps = rate.num > 0 && rate.den > 0 ? std::max(1, int(std::lround(av_q2d(rate)))) : 30;
  writer = std::make_unique<CMjaWriter>(fps > 0 ? fps : ownFps, alpha, quality);
  const double timeBase = av_q2d(r.format->streams[stream]->time_base);
  r.frame = av_frame_alloc();
  r.packet = av_packet_alloc();
  if (!r.frame || !r.packet) return fail("out of memory");

  CSurface surface;
  double first = -1.0;
  std::size_t index = 0;  // source pictures seen (for pictures without a time)
  bool have = false;      // `surface` holds the latest picture
  double last = 0.0;      // its time
  // Writes the pictures due up to `limit` seconds (every picture without --fps).
  auto emit = [&](double limit) {
    // AddFrame's true result is a failure, and emit passes it on. For example, with fps 10 and
    // limit 0.25, frames at 0, 0.1 and 0.2 s are written and 0.3 stops the loop.
    while (have && fps > 0 && double(writer->GetFrameCount()) / fps <= limit + 1e-9)
      if (writer->AddFrame(surface)) return true;
    return false;
  };
  auto take = [&]() -> int {
    // Pictures without a timestamp are spaced by the source rate from their count.
    double t = r.frame->best_effort_timestamp != AV_NOPTS_VALUE ? double(r.frame->best_effort_timestamp) * timeBase
                                                                : double(index) / ownFps;
    ++index;
    if (first < 0.0) first = t;
    // Times count from the first picture, so a stream starting at 5 s still fills output frame 0.
    t -= first;
    last = t;
    // The outgoing frame times before this picture still show the previous one.
    if (have && fps > 0 && emit(t - 1e-6)) return fail("cannot encode a frame");
    if (surface.GetWidth() != r.frame->width || surface.GetHeight() != r.frame->height)
      if (surface.Create(r.frame->width, r.frame->height, alpha ? PIXELFORMAT_A8R8G8B8 : PIXELFORMAT_X8R8G8B8, 0))
        return fail("picture too large");
    // The source and target sizes are the same, so this only converts the pixel format. The cached
    // context is reused while the input stays the same.
    r.sws = sws_getCachedContext(r.sws, r.frame->width, r.frame->height, AVPixelFormat(r.frame->format),
                                 r.frame->width, r.frame->height, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr,
                                 nullptr);
    if (!r.sws) return fail("unsupported picture format");
    std::uint8_t* rows[4] = {surface.GetLine(0), nullptr, nullptr, nullptr};
    int pitches[4] = {surface.GetPitch(), 0, 0, 0};
    sws_scale(r.sws, r.frame->data, r.frame->linesize, 0, r.frame->height, rows, pitches);
    have = true;
    if (fps <= 0 && writer->AddFrame(surface)) return fail("cannot encode a frame");
    return 0;
  };
  auto drain = [&]() -> int {
    while ((result = avcodec_receive_frame(r.codec, r.frame)) >= 0) {
      const int status = take();
      av_frame_unref(r.frame);
      if (status != 0) return status;
    }
    // EAGAIN means the decoder needs more packets and EOF means it has been flushed; neither is an
    // error.
    return result == AVERROR(EAGAIN) || result == AVERROR_EOF ? 0 : fail(Reason(result));
  };
  while ((result = av_read_frame(r.format, r.packet)) >= 0) {
    if (r.packet->stream_index == stream) {
      const int sent = avcodec_send_packet(r.codec, r.packet);
      // The packet is released before the error check so it is not held when the function returns.
      av_packet_unref(r.packet);
      if (sent < 0) return fail(Reason(sent));
      if (const int status = drain()) return status;
    } else {
      av_packet_unref(r.packet);
    }
  }
  if (result != AVERROR_EOF) return fail(Reason(result));
  // A null packet flushes the decoder, and the drain that follows collects the pictures it still
  // held.
  avcodec_send_packet(r.codec, nullptr);
  if (const int status = drain()) return status;
  // The last picture lasts one frame of the source.
  if (fps > 0 && have && emit(last + 1.0 / ownFps - 1e-6)) return fail("cannot encode a frame");
  if (fps > 0 && have && writer->GetFrameCount() == 0 && writer->AddFrame(surface))
    return fail("cannot encode a frame");
  if (writer->GetFrameCount() == 0) return fail("no pictures");
  return 0;
}

}  // namespace virelle
