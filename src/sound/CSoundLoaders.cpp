/*
 * Builds the default registry with Vorbis tried before WAVE, and loads a file by asking each
 * loader in registration order, returning the first sound that opens or null.
 */
#include "sound/CSoundLoaders.h"

#include "sound/CVorbis.h"
#include "sound/CWave.h"

namespace virelle {

CSoundLoaders::CSoundLoaders(std::shared_ptr<CFileFactory> files) {
  Register(std::make_shared<CVorbisLoader>(files));
  Register(std::make_shared<CWaveLoader>(files));
}

std::shared_ptr<ISound> CSoundLoaders::Load(const std::string& file) {
  for (const auto& loader : loaders_)
    if (auto sound = loader->Load(file)) return sound;
  return nullptr;
}

}  // namespace virelle
