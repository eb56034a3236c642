/*
 * Tests the sound decoders: CWave header checks and reads from in-memory images, CPcmConverter's
 * handling of 8-bit input, intro/loop file naming, intro-to-loop chaining in CWave and CVorbis
 * through a temporary game folder, and CSoundLoaders. Each decoder is read with ReadAll in small
 * and large chunks and again after Rewind, showing that chunk size and rewinding do not change the
 * bytes returned. Open and OpenFile return true on failure, so the tests assert their negation.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "../file/TempGameFolder.h"
#include "SoundFixtures.h"
#include "file/CMemoryFile.h"
#include "sound/CPcmConverter.h"
#include "sound/CSoundLoaders.h"
#include "sound/CVorbis.h"
#include "sound/CWave.h"

namespace virelle {
namespace {

using testing::MakeWave;
using testing::Samples;
using testing::WaveSpec;

// The default chunk of 7 bytes is odd, so reads rarely line up with 4-byte stereo frames.
std::string ReadAll(ISound& sound, std::uint32_t chunk = 7) {
  std::string out;
  std::string buffer(chunk, '\0');
  for (;;) {
    const int got = sound.Read(buffer.data(), chunk);
    if (got <= 0) break;
    out.append(buffer, 0, std::size_t(got));
    // A short count is taken as the end of the stream, so a decoder must fill each buffer unless
    // it has run out.
    if (std::uint32_t(got) < chunk) break;
  }
  return out;
}

// Returns OpenFile's result, which the tests read as true on failure.
bool OpenWave(CWave& wave, const std::string& bytes) { return wave.OpenFile(std::make_unique<CMemoryFile>(bytes)); }

TEST(Wave, HeaderRulesAndRejections) {
  const std::string pcm = Samples({1, -1, 2, -2, 3, -3});
  struct Case {
    const char* what;
    WaveSpec spec;
    bool opens;
    std::string data;  // what reading gives when it opens
  };
  // Each case starts from a good 16-bit stereo spec over pcm and changes one thing.
  auto spec = [&](auto change) {
    WaveSpec w;
    w.data = pcm;
    change(w);
    return w;
  };
  // Cases that open must still read back exactly pcm: a declared data size past the file's end is
  // cut to what is there, and the 2 bytes of a partial 4-byte frame are dropped.
  const Case cases[] = {
      {"plain 16-bit stereo", spec([](WaveSpec&) {}), true, pcm},
      {"odd-sized LIST before data (pad byte)", spec([](WaveSpec& w) { w.before = {{"LIST", "INFOabc"}}; }), true, pcm},
      {"odd-sized chunk before fmt", spec([](WaveSpec& w) { w.first = {{"junk", "x"}}; }), true, pcm},
      {"block align not channels x bits / 8", spec([](WaveSpec& w) { w.alignDelta = 1; }), false, {}},
      {"bytes per second wrong", spec([](WaveSpec& w) { w.perSecondDelta = 4; }), false, {}},
      {"zero channels", spec([](WaveSpec& w) { w.channels = 0; }), false, {}},
      {"three channels", spec([](WaveSpec& w) { w.channels = 3; }), false, {}},
      {"not PCM", spec([](WaveSpec& w) { w.tag = 3; }), false, {}},
      {"24-bit", spec([](WaveSpec& w) { w.bits = 24; }), false, {}},
      {"absurd rate", spec([](WaveSpec& w) { w.rate = 2000000000; }), false, {}},
      {"rate zero", spec([](WaveSpec& w) { w.rate = 0; }), false, {}},
      {"data larger than the file", spec([](WaveSpec& w) { w.dataSizeDelta = 1000000; }), true, pcm},
      {"data with a partial frame", spec([](WaveSpec& w) { w.data += "\x01\x02"; }), true, pcm},
  };
  for (const Case& c : cases) {
    CWave wave(nullptr);
    const bool failed = OpenWave(wave, MakeWave(c.spec));
    ASSERT_EQ(!failed, c.opens) << c.what;
    if (!c.opens) continue;
    EXPECT_EQ(ReadAll(wave), c.data) << c.what;
    wave.Rewind();
    EXPECT_EQ(ReadAll(wave, 4096), c.data) << c.what << " after Rewind";
  }
  // Truncations of a good file never open into reads past what is there.
  const std::string good = MakeWave(spec([](WaveSpec&) {}));
  // Every prefix of a good file, from 0 bytes up, must either fail to open or read no more bytes
  // than the prefix holds.
  for (std::size_t n = 0; n < good.size(); ++n) {
    CWave wave(nullptr);
    if (OpenWave(wave, good.substr(0, n))) continue;
    EXPECT_LE(ReadAll(wave).size(), n) << n;
  }
  // An empty image, a bare "RIFF", a RIFX header and a RIFF with no chunks must all fail.
  for (const char* bad : {"", "RIFF", "RIFX\x10\0\0\0WAVEfmt ", "RIFF\x04\0\0\0WAVE"}) {
    CWave wave(nullptr);
    EXPECT_TRUE(OpenWave(wave, bad));
  }
}

TEST(Wave, EightBitIsUnsigned) {
  CPcmConverter converter(44100, 8, 1);
  const unsigned char bytes[] = {0, 128, 255};
  std::vector<std::int16_t> out;
  converter.Convert(bytes, 1, out);
  converter.Convert(bytes + 1, 2, out);  // frames split across calls
  // 8-bit samples are centred on 128 and shifted by 8 bits: 0 gives -32768, 128 gives 0 and 255
  // gives 127 * 256 = 32512. Each mono sample comes out twice.
  EXPECT_EQ(out, (std::vector<std::int16_t>{-32768, -32768, 0, 0, 32512, 32512}));
}

TEST(IntroLoop, NextName) {
  const std::pair<const char*, const char*> cases[] = {
      {"bgm_a.ogg", "bgm_b.ogg"}, {"sound\\op_a.wav", "sound\\op_b.wav"}, {"x_a", "x_b"},
      {"bgm.ogg", ""},           {"bgm_b.ogg", ""},                    {"dir_a\\bgm.ogg", ""},
      {"_a.ogg", "_b.ogg"},      {"a_a.b_c.wav", ""},
  };
  // The name before its extension must end in "_a" for "_b" to replace it. "_b", no suffix, "_a"
  // only in a directory, or "_a" before a further dot all give an empty name.
  for (const auto& [in, out] : cases) EXPECT_EQ(IntroLoopName(in), out) << in;
}

class SoundFiles : public testing::TempGameFolder {
 protected:
  std::shared_ptr<CFileFactory> files_ = std::make_shared<CFileFactory>();
};

TEST_F(SoundFiles, WaveIntroContinuesIntoLoopFile) {
  WaveSpec a, b, mono;
  a.data = Samples({1, 1, 2, 2});
  b.data = Samples({7, 7, 8, 8, 9, 9});
  mono.channels = 1;
  mono.data = Samples({5});
  Put("m_a.wav", MakeWave(a));
  Put("m_b.wav", MakeWave(b));
  Put("n_a.wav", MakeWave(a));
  // n_b.wav is mono while n_a.wav is stereo, which is the mismatch checked below.
  Put("n_b.wav", MakeWave(mono));
  CWave wave(files_);
  ASSERT_FALSE(wave.Open("m_a.wav"));
  // The intro's bytes run straight on into the loop file's, with no gap.
  EXPECT_EQ(ReadAll(wave), a.data + b.data);
  wave.Rewind();  // the loop file starts again
  EXPECT_EQ(ReadAll(wave, 4096), b.data);
  // A loop file of another format ends the sound instead.
  CWave other(files_);
  ASSERT_FALSE(other.Open("n_a.wav"));
  EXPECT_EQ(ReadAll(other), a.data);
  // The loaders: unknown files fail, WAVE opens through the registry.
  CSoundLoaders loaders(files_);
  EXPECT_EQ(loaders.Load("none.wav"), nullptr);
  auto sound = loaders.Load("m_b.wav");
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->GetChannels(), 2);
}

// Ogg fixtures are made with oggenc; without it these cases are skipped.
bool MakeOgg(const std::filesystem::path& wav, const std::filesystem::path& ogg) {
  // The paths are single-quoted for a POSIX shell and stderr is discarded. Any nonzero status,
  // including a missing oggenc, counts as failure.
  const std::string command = "oggenc -Q -q 2 -o '" + ogg.string() + "' '" + wav.string() + "' 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

std::vector<std::int16_t> Tone(std::size_t frames, int channels) {
  std::vector<std::int16_t> v;
  for (std::size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) v.push_back(std::int16_t((i * 97 % 2000) * 4));
  return v;
}

TEST_F(SoundFiles, VorbisDecodesThroughTheFileLayer) {
  WaveSpec a, b;
  a.channels = b.channels = 1;
  a.rate = b.rate = 22050;
  a.data = Samples(Tone(3000, 1));
  b.data = Samples(Tone(5000, 1));
  Put("a.wav", MakeWave(a));
  Put("b.wav", MakeWave(b));
  if (!MakeOgg(root_ / "a.wav", root_ / "v_a.ogg") || !MakeOgg(root_ / "b.wav", root_ / "v_b.ogg"))
    GTEST_SKIP() << "oggenc is not installed";
  CVorbis vorbis(files_);
  ASSERT_FALSE(vorbis.Open("v_a.ogg"));
  EXPECT_EQ(vorbis.GetSamplesPerSecond(), 22050);
  EXPECT_EQ(vorbis.GetChannels(), 1);
  EXPECT_EQ(vorbis.GetBitsPerSample(), 16);
  // 3000 mono 16-bit frames make 6000 bytes, so the total covers only the intro file.
  EXPECT_EQ(vorbis.GetTotalBytes(), 6000u);
  // The intro's samples, then the loop file's, exactly as many as were encoded.
  EXPECT_EQ(ReadAll(vorbis, 1000).size(), 16000u);
  // After Rewind only the loop file's 5000 frames, 10000 bytes, come back.
  vorbis.Rewind();
  EXPECT_EQ(ReadAll(vorbis, 4096).size(), 10000u);

  // A WAVE is not Ogg, garbage is neither, and a cut stream ends early without harm.
  CVorbis notOgg(files_);
  // A WAVE image is not Ogg, so Open must report failure.
  EXPECT_TRUE(notOgg.Open("a.wav"));
  std::ifstream in(root_ / "v_b.ogg", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string garbage = bytes;
  // Flips bits in every 37th byte from offset 200 on, corrupting the stream while leaving its
  // start intact.
  for (std::size_t i = 200; i < garbage.size(); i += 37) garbage[i] = char(garbage[i] ^ 0x5a);
  for (const std::string& image : {bytes.substr(0, bytes.size() / 2), garbage, std::string(100, 'O')}) {
    CVorbis cut(nullptr);
    // Images that fail to open are skipped; any that open must not yield more than the full loop
    // file's 10000 bytes.
    if (cut.OpenFile(std::make_unique<CMemoryFile>(image))) continue;
    EXPECT_LE(ReadAll(cut, 4096).size(), 10000u);
  }
}

}  // namespace
}  // namespace virelle
