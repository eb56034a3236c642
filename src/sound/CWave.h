#pragma once
// A RIFF WAVE file of 8- or 16-bit PCM, mono or stereo. The "data" chunk's start and
// size bound every read; an intro file "X_a.wav" continues into "X_b.wav".
#include <memory>

#include "file/CFile.h"
#include "sound/ISound.h"

namespace virelle {

class CWave : public ISound {
 public:
  // `files` opens game files by name (loose or archived).
  explicit CWave(std::shared_ptr<CFileFactory> files) : files_(std::move(files)) {}

  bool Open(const std::string& file) override;
  // Takes an already open file (memory images, fuzzing); no continuation without a name.
  bool OpenFile(std::unique_ptr<CFile> file);
  int Read(void* buffer, std::uint32_t count) override;
  void Rewind() override;
  int GetSamplesPerSecond() const override { return rate_; }
  int GetBitsPerSample() const override { return bits_; }
  int GetChannels() const override { return channels_; }
  std::uint32_t GetTotalBytes() const override { return dataSize_; }

 private:
  bool Parse();
  bool ContinueWithLoopFile();

  std::shared_ptr<CFileFactory> files_;
  std::unique_ptr<CFile> file_;
  std::string name_;
  int rate_ = 0;
  int bits_ = 0;
  int channels_ = 0;
  std::uint32_t dataStart_ = 0;
  std::uint32_t dataSize_ = 0;
  std::uint32_t position_ = 0;  // bytes read from the data chunk
  bool continued_ = false;      // now reading the "_b" file
};

}  // namespace virelle
