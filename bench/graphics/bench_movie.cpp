// Full-window movie playback against libavcodec alone, in the same run:
//   CAvVideo decode + present of a 1280x720 30 fps H.264 movie  <= 1.3 x decoding its frames with libavcodec
// (BM_AvVideoPresent / BM_AvDecodeOnly, process CPU time, since the decoder runs threads of
// its own; one movie frame per iteration). The movie is
// made at start with the ffmpeg command (Debian's ffmpeg) in a temporary folder;
// without it both benchmarks report an error.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "graphics/CSurface.h"
#include "platform/av/CAvVideo.h"

using namespace virelle;

namespace {

// Made once per process: two seconds of a moving test pattern, removed at exit.
struct CMovieFile {
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("virelle-bench-movie-" + std::to_string(getpid()));
  std::string file;
  CMovieFile() {
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "movie.mp4").string();
    const std::string command = "ffmpeg -v error -y -nostdin -f lavfi -i testsrc2=size=1280x720:rate=30:duration=2 "
                                "-c:v libx264 -preset veryfast -pix_fmt yuv420p '" + path + "'";
    if (std::system(command.c_str()) == 0) file = path;
  }
  ~CMovieFile() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

const std::string& Movie() {
  static const CMovieFile movie;
  return movie.file;
}

struct Decoder {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  int stream = -1;
  explicit Decoder(const std::string& file) {
    if (avformat_open_input(&format, file.c_str(), nullptr, nullptr) < 0) return;
    avformat_find_stream_info(format, nullptr);
    stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* decoder = avcodec_find_decoder(format->streams[stream]->codecpar->codec_id);
    codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(codec, format->streams[stream]->codecpar);
    avcodec_open2(codec, decoder, nullptr);
  }
  ~Decoder() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
  }
  // The next picture; false at the end.
  bool Next() {
    for (;;) {
      if (avcodec_receive_frame(codec, frame) >= 0) return true;
      if (av_read_frame(format, packet) < 0) {
        avcodec_send_packet(codec, nullptr);
        return avcodec_receive_frame(codec, frame) >= 0;
      }
      if (packet->stream_index == stream) avcodec_send_packet(codec, packet);
      av_packet_unref(packet);
    }
  }
};

void BM_AvDecodeOnly(benchmark::State& state) {
  if (Movie().empty()) return state.SkipWithError("ffmpeg could not make the movie");
  auto decoder = std::make_unique<Decoder>(Movie());
  for (auto _ : state) {
    if (!decoder->Next()) {
      state.PauseTiming();
      decoder = std::make_unique<Decoder>(Movie());
      state.ResumeTiming();
      decoder->Next();
    }
    benchmark::DoNotOptimize(decoder->frame->data[0]);
  }
}
BENCHMARK(BM_AvDecodeOnly)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_AvVideoPresent(benchmark::State& state) {
  if (Movie().empty()) return state.SkipWithError("ffmpeg could not make the movie");
  CSurface surface;
  std::unique_ptr<CAvVideo> player;
  std::uint32_t ms = 0, picture = 0;
  std::string error;
  auto open = [&] {
    player = std::make_unique<CAvVideo>();
    auto file = std::make_unique<CFile>();
    file->Open(Movie());
    player->Open(std::make_unique<CFileVideoSource>(std::move(file)), error);
    surface.Create(player->GetWidth(), player->GetHeight(), PIXELFORMAT_X8R8G8B8, 0);
    ms = picture = 0;
  };
  open();
  for (auto _ : state) {
    if (player->Present(ms, surface, error) != IVideoPlayer::kPlaying) {
      state.PauseTiming();
      open();
      state.ResumeTiming();
      player->Present(ms, surface, error);
    }
    // One picture of the 30 fps movie per iteration: the next picture's time, rounded up.
    ++picture;
    ms = (picture * 1000 + 29) / 30;
    benchmark::DoNotOptimize(surface.GetLine(0));
  }
}
BENCHMARK(BM_AvVideoPresent)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
