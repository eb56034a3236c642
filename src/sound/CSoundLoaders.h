#pragma once
// Loaders turn a file name into an open sound: one per decoder, and the registry
// that tries them in order and gives the first sound that opens.
#include <memory>
#include <string>
#include <vector>

#include "file/CFile.h"
#include "sound/ISound.h"

namespace virelle {

class ISoundLoader {
 public:
  virtual ~ISoundLoader() = default;
  // The open sound, or null.
  virtual std::shared_ptr<ISound> Load(const std::string& file) = 0;
};

template <typename TSound>
class TSoundLoader : public ISoundLoader {
 public:
  explicit TSoundLoader(std::shared_ptr<CFileFactory> files) : files_(std::move(files)) {}
  std::shared_ptr<ISound> Load(const std::string& file) override {
    auto sound = std::make_shared<TSound>(files_);
    if (sound->Open(file)) return nullptr;
    return sound;
  }

 private:
  std::shared_ptr<CFileFactory> files_;
};

class CVorbis;
class CWave;
using CVorbisLoader = TSoundLoader<CVorbis>;
using CWaveLoader = TSoundLoader<CWave>;

class CSoundLoaders : public ISoundLoader {
 public:
  CSoundLoaders() = default;
  // With the Ogg Vorbis and WAVE loaders registered.
  explicit CSoundLoaders(std::shared_ptr<CFileFactory> files);
  void Register(std::shared_ptr<ISoundLoader> loader) { loaders_.push_back(std::move(loader)); }
  std::shared_ptr<ISound> Load(const std::string& file) override;

 private:
  std::vector<std::shared_ptr<ISoundLoader>> loaders_;
};

}  // namespace virelle
