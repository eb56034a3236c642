/*
 * Tests the software sound path end to end: the mixer that sums channels with volume into clamped
 * 16-bit stereo, the volume-to-decibel curve, stream players that feed the mixer from an ISound,
 * the push source that converts pushed mono samples, and the manager that hands out ids and
 * combines per-sound, master and mute volumes. CFakeSound serves interleaved samples from memory
 * and can fail partway to exercise decode errors. CRecordingFactory gives the manager players
 * whose volumes land in an array the test reads back. Each test drives blocks of frames through
 * CSoundMixer::Mix and compares whole sample vectors.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "sound/CMixerSound.h"
#include "sound/CPushSound.h"
#include "sound/CSoundManager.h"
#include "sound/CSoundMixer.h"

namespace virelle {
namespace {

// A 16-bit stereo 44100 Hz source of given frames; fails with -1 after `failAfter` bytes.
class CFakeSound : public ISound {
 public:
  // Samples are interleaved left/right pairs; failAfter is a byte offset, and a negative value
  // means the source never fails.
  explicit CFakeSound(std::vector<std::int16_t> samples, long failAfter = -1)
      : samples_(std::move(samples)), failAfter_(failAfter) {}
  bool Open(const std::string&) override { return false; }
  int Read(void* buffer, std::uint32_t count) override {
    // Failure is checked before copying, so every Read at or past failAfter bytes returns -1. For
    // example, 100000 frames hold 400000 bytes, and failAfter 200000 fails halfway through.
    if (failAfter_ >= 0 && long(position_) >= failAfter_) return -1;
    const std::size_t bytes = samples_.size() * 2;
    // Clamps the copy to the bytes left, so a Read at the end returns 0 rather than -1.
    const std::size_t n = std::min<std::size_t>(count, bytes - position_);
    std::memcpy(buffer, reinterpret_cast<const char*>(samples_.data()) + position_, n);
    position_ += n;
    return int(n);
  }
  void Rewind() override { position_ = 0; }
  int GetSamplesPerSecond() const override { return 44100; }
  int GetBitsPerSample() const override { return 16; }
  int GetChannels() const override { return 2; }
  std::uint32_t GetTotalBytes() const override { return std::uint32_t(samples_.size() * 2); }

 private:
  std::vector<std::int16_t> samples_;
  long failAfter_;
  std::size_t position_ = 0;
};

// Each frame holds two samples (stereo), so a vector of frames × 2 entries all set to value.
std::vector<std::int16_t> Constant(std::size_t frames, std::int16_t value) {
  return std::vector<std::int16_t>(frames * 2, value);
}

// Asks the mixer for `frames` stereo frames, so the buffer holds twice that many samples.
std::vector<std::int16_t> Mix(CSoundMixer& mixer, std::size_t frames) {
  std::vector<std::int16_t> out(frames * 2);
  mixer.Mix(out.data(), frames);
  return out;
}

TEST(Mixer, AccumulatesIn32BitsAndClamps) {
  auto mixer = std::make_shared<CSoundMixer>();
  struct Case {
    std::int16_t a, b;
    int volumeA, volumeB;
    std::int16_t expected;
  };
  // Worked cases: 30000 + 30000 = 60000 clamps to 32767, and 30000 − 29999 = 1 shows the sum is
  // exact before clamping. 10001 × 500 / 1000 = 5000.5 truncates to 5000. 32767 × 1 / 1000 = 32.
  const Case cases[] = {
      {30000, 30000, 1000, 1000, 32767},   {-30000, -30000, 1000, 1000, -32768},
      {30000, -29999, 1000, 1000, 1},      {10001, 0, 500, 1000, 5000},  // truncated toward zero
      {-10001, 0, 500, 1000, -5000},       {32767, 32767, 0, 1, 32},
  };
  for (const Case& c : cases) {
    // Each channel holds only 8 frames, yet 20 mixed frames must all equal the expected value, so
    // the channel built with true has to repeat its data.
    auto a = std::make_shared<CMixChannel>(std::make_shared<const std::vector<std::int16_t>>(Constant(8, c.a)), true);
    auto b = std::make_shared<CMixChannel>(std::make_shared<const std::vector<std::int16_t>>(Constant(8, c.b)), true);
    a->SetVolume(c.volumeA);
    b->SetVolume(c.volumeB);
    // Add and the other calls tested with ASSERT_FALSE report success as false.
    ASSERT_FALSE(mixer->Add(a));
    ASSERT_FALSE(mixer->Add(b));
    EXPECT_EQ(Mix(*mixer, 20), Constant(20, c.expected)) << c.a << " " << c.b;
    // Removing both channels keeps each case from adding into the next; the checks after the loop
    // confirm nothing is left and the mixer then yields silence.
    mixer->Remove(a);
    mixer->Remove(b);
  }
  EXPECT_EQ(mixer->ActiveCount(), 0u);
  EXPECT_EQ(Mix(*mixer, 5), Constant(5, 0));
}

TEST(Mixer, VolumeCurve) {
  // Volume is on a 0–1000 scale. 500 is half amplitude, about −6.02 dB, and 100 is a tenth, −20
  // dB. Values above 1000 give 0, and 0 maps to the floor of −10000.
  EXPECT_EQ(VolumeToHundredthsOfDecibel(500), -602);
  EXPECT_EQ(VolumeToHundredthsOfDecibel(1000), 0);
  EXPECT_EQ(VolumeToHundredthsOfDecibel(2000), 0);
  EXPECT_EQ(VolumeToHundredthsOfDecibel(0), -10000);
  EXPECT_EQ(VolumeToHundredthsOfDecibel(100), -2000);
}

TEST(Player, StreamEndsWhenItsDataHasPlayedOut) {
  auto mixer = std::make_shared<CSoundMixer>();
  std::vector<std::int16_t> data;
  // Left and right carry i and −i, so any dropped, repeated or swapped sample shows up in the
  // comparison.
  for (int i = 0; i < 30000; ++i) data.insert(data.end(), {std::int16_t(i), std::int16_t(-i)});
  for (bool whole : {false, true}) {
    CMixerSound player(mixer);
    ASSERT_FALSE(player.Open(std::make_shared<CFakeSound>(data), whole));
    ASSERT_FALSE(player.Play(false));
    std::vector<std::int16_t> heard;
    int frames = 0;
    // The 200-block cap ends the loop if the player never reaches kStopped.
    while (player.IsPlaying() != ISoundPlayer::kStopped && frames < 200) {
      player.Update();
      // A block of 735 frames is 44100 / 60 samples per channel.
      auto block = Mix(*mixer, 735);
      heard.insert(heard.end(), block.begin(), block.end());
      ++frames;
    }
    // Every sample once, then silence; not playing from the block after the last sample.
    ASSERT_GE(heard.size(), data.size()) << whole;
    EXPECT_TRUE(std::equal(data.begin(), data.end(), heard.begin())) << whole;
    EXPECT_TRUE(std::all_of(heard.begin() + std::ptrdiff_t(data.size()), heard.end(), [](auto s) { return s == 0; }));
    // 30000 frames need (30000 + 734) / 735 = 41 blocks; the player must report stopped right
    // after the block that carries the last sample.
    EXPECT_EQ(frames, int((data.size() / 2 + 734) / 735)) << whole;
  }
}

TEST(Player, LoopingStreamRepeatsAndADecodeErrorStopsOnlyItsPlayer) {
  auto mixer = std::make_shared<CSoundMixer>();
  CMixerSound looping(mixer), failing(mixer);
  ASSERT_FALSE(looping.Open(std::make_shared<CFakeSound>(Constant(1000, 100)), false));
  // A source of 100000 frames with a failure after 200000 bytes, so Read fails halfway through the
  // data.
  ASSERT_FALSE(failing.Open(std::make_shared<CFakeSound>(Constant(100000, 1000), 200000), false));
  ASSERT_FALSE(looping.Play(true));
  ASSERT_FALSE(failing.Play(true));
  EXPECT_EQ(looping.IsPlaying(), ISoundPlayer::kLooping);
  for (int frame = 0; frame < 100; ++frame) {
    looping.Update();
    failing.Update();
    auto block = Mix(*mixer, 735);
    // Once the failing player has stopped, the block must hold only the looping source's constant
    // 100, and the looping player must still be looping.
    if (failing.IsPlaying() == ISoundPlayer::kStopped) {
      EXPECT_EQ(block, Constant(735, 100));
      EXPECT_EQ(looping.IsPlaying(), ISoundPlayer::kLooping);
      return;
    }
  }
  FAIL() << "the failing player never stopped";
}

TEST(Player, PushSourceConvertsAndEnds) {
  auto mixer = std::make_shared<CSoundMixer>();
  // 22050 Hz mono is pushed into the mixer's 44100 Hz stereo. Each input sample becomes two output
  // frames, copied to both channels, with the midpoint between neighbours in between (0, 50, 100,
  // …). The last sample 300 is held for one more frame, then silence follows.
  CPushSound push(mixer, 22050, 1);
  ASSERT_FALSE(push.Start());
  const std::vector<std::int16_t> mono = {0, 100, 200, 300};
  EXPECT_EQ(push.Push(mono.data(), mono.size()), mono.size());
  push.EndOfData();
  EXPECT_TRUE(push.IsPlaying());
  auto out = Mix(*mixer, 10);
  EXPECT_EQ(out, (std::vector<std::int16_t>{0, 0, 50, 50, 100, 100, 150, 150, 200, 200, 250, 250, 300, 300,
                                            300, 300, 0, 0, 0, 0}));
  EXPECT_FALSE(push.IsPlaying());
  // Played counts output frames: 4 input samples at double rate give 8.
  EXPECT_EQ(push.Played(), 8u);
}

// Records the volumes a manager gives its players.
class CRecordingFactory : public ISoundPlayerFactory {
 public:
  // Each player reads and writes its volume through a pointer into the factory's volumes array, so
  // the test sees every SetVolume the manager makes.
  struct CPlayer : ISoundPlayer {
    int* volume;
    explicit CPlayer(int* v) : volume(v) {}
    bool Open(std::shared_ptr<ISound>, bool) override { return false; }
    void Close() override {}
    void Update() override {}
    bool Play(bool) override { return false; }
    void Stop() override {}
    int IsPlaying() override { return kLooping; }
    int GetVolume() const override { return *volume; }
    void SetVolume(int v) override { *volume = v; }
    bool OpenWithBuffer(std::shared_ptr<ISound>, bool, int) override { return false; }
  };
  // The n-th created player writes to volumes[n].
  std::unique_ptr<ISoundPlayer> Create() override { return std::make_unique<CPlayer>(&volumes[count++]); }
  int volumes[8] = {};
  int count = 0;
};

class CFakeLoader : public ISoundLoader {
 public:
  std::shared_ptr<ISound> Load(const std::string& file) override {
    return file == "missing" ? nullptr : std::make_shared<CFakeSound>(Constant(1, 0));
  }
};

// Play returns 0 for a file the loader cannot load and creates no player, so "a" takes slot 0 and
// "b" slot 1. The player volume is per-sound × master / 1000: 600 × 500 / 1000 = 300, then 1000 ×
// 500 / 1000 = 500. Mute forces 0 even across SetVolume, and unmuting applies 200 × 500 / 1000 =
// 100.
TEST(Manager, IdsVolumesMasterAndMute) {
  auto factory = std::make_shared<CRecordingFactory>();
  CSoundManager manager(factory, std::make_shared<CFakeLoader>());
  EXPECT_EQ(manager.Play("missing", true, false, 1000), 0);
  EXPECT_EQ(manager.Play("a", true, true, 800), 1);
  manager.Remove(1);
  EXPECT_EQ(manager.Play("b", true, true, 600), 2);  // ids are never reused
  // A removed id reports −1.
  EXPECT_EQ(manager.GetVolume(1), -1);
  EXPECT_EQ(manager.GetVolume(2), 600);
  manager.SetMasterVolume(500);
  EXPECT_EQ(factory->volumes[1], 300);
  manager.SetVolume(2, 1500);  // clamped
  EXPECT_EQ(manager.GetVolume(2), 1000);
  EXPECT_EQ(factory->volumes[1], 500);
  manager.Mute(true);
  EXPECT_EQ(factory->volumes[1], 0);
  manager.SetVolume(2, 200);
  EXPECT_EQ(factory->volumes[1], 0);
  manager.Mute(false);
  EXPECT_EQ(factory->volumes[1], 100);
  EXPECT_EQ(manager.Play("c", true, true, 1000), 3);
  EXPECT_EQ(factory->volumes[2], 500);
}

}  // namespace
}  // namespace virelle
