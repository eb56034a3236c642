// Sound costs, each judged against a baseline of the same run:
//   mixing 32 playing stereo sources for one second of audio  <= 2% of that second (cpu_share_of_second)
//   decoding an Ogg file through CVorbis                      <= 1.1 x libvorbisfile into a plain buffer
//   one frame's streaming refill of Ogg music (plus its mix)  <= 3% of the frame period (cpu_share_of_frame)
// The Ogg file is made with oggenc at start; without it the Ogg benchmarks skip.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sound/CMixerSound.h"
#include "sound/CSoundMixer.h"
#include "sound/CVorbis.h"

using namespace virelle;

namespace {

constexpr double kFramePeriod = 1.0 / 60.0;

// A 30-second stereo tone as Ogg Vorbis in a temporary folder; empty without oggenc.
const std::string& OggFile() {
  static const std::string path = [] {
    const auto dir = std::filesystem::temp_directory_path() / ("virelle-bench-sound-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto wav = dir / "tone.wav", ogg = dir / "tone.ogg";
    const std::uint32_t frames = 44100 * 30, bytes = frames * 4;
    std::ofstream out(wav, std::ios::binary);
    auto put32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out << "RIFF";
    put32(36 + bytes);
    out << "WAVEfmt ";
    put32(16);
    put16(1);
    put16(2);
    put32(44100);
    put32(44100 * 4);
    put16(4);
    put16(16);
    out << "data";
    put32(bytes);
    for (std::uint32_t i = 0; i < frames; ++i) {
      const auto s = std::int16_t(9000 * std::sin(i * 0.0628) + 3000 * std::sin(i * 0.31));
      put16(std::uint16_t(s));
      put16(std::uint16_t(-s));
    }
    out.close();
    const std::string command = "oggenc -Q -q 4 -o '" + ogg.string() + "' '" + wav.string() + "' 2>/dev/null";
    return std::system(command.c_str()) == 0 ? ogg.string() : std::string();
  }();
  return path;
}

void BM_Mix32SourcesOneSecond(benchmark::State& state) {
  CSoundMixer mixer;
  std::vector<std::shared_ptr<CMixChannel>> channels;
  for (int i = 0; i < 32; ++i) {
    auto data = std::make_shared<std::vector<std::int16_t>>(44100 * 2);
    for (std::size_t j = 0; j < data->size(); ++j) (*data)[j] = std::int16_t((j * (i + 3) * 37) % 20000 - 10000);
    auto channel = std::make_shared<CMixChannel>(data, true);
    channel->SetVolume(i % 2 ? 700 : 1000);  // both the scaled and the plain path
    mixer.Add(channel);
    channels.push_back(channel);
  }
  std::vector<std::int16_t> out(1024 * 2);
  for (auto _ : state) {
    for (int done = 0; done < 44100; done += 1024) mixer.Mix(out.data(), std::min(1024, 44100 - done));
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["cpu_share_of_second"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Mix32SourcesOneSecond)->Unit(benchmark::kMillisecond);

void BM_OggDirectLibvorbisfile(benchmark::State& state) {
  if (OggFile().empty()) return state.SkipWithError("oggenc is not installed");
  std::vector<char> buffer(44100 * 4 * 31);
  for (auto _ : state) {
    OggVorbis_File vf;
    if (ov_fopen(OggFile().c_str(), &vf) != 0) return state.SkipWithError("ov_fopen failed");
    std::size_t at = 0;
    int section = 0;
    for (long got; (got = ov_read(&vf, buffer.data() + at, int(std::min<std::size_t>(4096, buffer.size() - at)), 0, 2,
                                  1, &section)) > 0;)
      at += std::size_t(got);
    ov_clear(&vf);
    benchmark::DoNotOptimize(buffer.data());
  }
}
BENCHMARK(BM_OggDirectLibvorbisfile)->Unit(benchmark::kMillisecond);

void BM_OggThroughCVorbis(benchmark::State& state) {
  if (OggFile().empty()) return state.SkipWithError("oggenc is not installed");
  auto files = std::make_shared<CFileFactory>();
  std::vector<char> buffer(44100 * 4 * 31);
  for (auto _ : state) {
    CVorbis vorbis(files);
    if (vorbis.Open(OggFile())) return state.SkipWithError("CVorbis cannot open the file");
    std::size_t at = 0;
    for (int got; (got = vorbis.Read(buffer.data() + at, std::uint32_t(std::min<std::size_t>(4096, buffer.size() - at)))) >
                  0;)
      at += std::size_t(got);
    benchmark::DoNotOptimize(buffer.data());
  }
}
BENCHMARK(BM_OggThroughCVorbis)->Unit(benchmark::kMillisecond);

void BM_StreamingRefillPerFrame(benchmark::State& state) {
  if (OggFile().empty()) return state.SkipWithError("oggenc is not installed");
  auto mixer = std::make_shared<CSoundMixer>();
  CMixerSound player(mixer);
  auto vorbis = std::make_shared<CVorbis>(std::make_shared<CFileFactory>());
  if (vorbis->Open(OggFile()) || player.Open(vorbis, false) || player.Play(true))
    return state.SkipWithError("the stream does not play");
  std::vector<std::int16_t> out(736 * 2);
  for (auto _ : state) {
    // One frame: the device takes 735 or 736 frames, the frame's update refills them.
    mixer->Mix(out.data(), 735);
    player.Update();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["cpu_share_of_frame"] = benchmark::Counter(
      double(state.iterations()) * kFramePeriod, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StreamingRefillPerFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
