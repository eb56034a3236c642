#pragma once
// An Ogg Vorbis stream read through the file layer with libvorbisfile's callback
// interface, so sounds load from archives too. Output is 16-bit signed, mono or
// stereo; an intro file "X_a.ogg" continues into "X_b.ogg".
#include <memory>

#include "file/CFile.h"
#include "sound/ISound.h"

namespace virelle {

class CVorbis : public ISound {
 public:
  explicit CVorbis(std::shared_ptr<CFileFactory> files);
  ~CVorbis() override;
  CVorbis(const CVorbis&) = delete;
  CVorbis& operator=(const CVorbis&) = delete;

  bool Open(const std::string& file) override;
  // Takes an already open file (memory images, fuzzing); no continuation without a name.
  bool OpenFile(std::unique_ptr<CFile> file);
  int Read(void* buffer, std::uint32_t count) override;
  void Rewind() override;
  int GetSamplesPerSecond() const override { return rate_; }
  int GetBitsPerSample() const override { return rate_ ? 16 : 0; }
  int GetChannels() const override { return channels_; }
  std::uint32_t GetTotalBytes() const override { return totalBytes_; }

 private:
  struct CStream;
  bool ContinueWithLoopFile();

  std::shared_ptr<CFileFactory> files_;
  std::unique_ptr<CStream> stream_;
  std::string name_;
  int rate_ = 0;
  int channels_ = 0;
  std::uint32_t totalBytes_ = 0;
  bool continued_ = false;
};

}  // namespace virelle
