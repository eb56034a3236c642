/*
 * Picks the host platform and sound device for a run. Headless runs, and windowed runs whose SDL
 * device cannot be made, get the headless sound sink, which may open a WAV path; a nonzero
 * OpenOutput result yields no device.
 */
#include "app/IHostPlatform.h"
#include "platform/headless/CHeadlessPlatform.h"
#include "platform/headless/CHeadlessSound.h"
#include "platform/sdl/CSdlPlatform.h"
#include "platform/sdl/CSdlSound.h"

namespace virelle {

std::unique_ptr<IHostPlatform> CreatePlatform(bool headless) {
  return headless ? CreateHeadlessPlatform() : CreateSdlPlatform();
}

std::unique_ptr<ISoundDevice> CreateSoundDevice(bool headless, std::shared_ptr<CSoundMixer> mixer,
                                                const std::string& wavPath) {
  if (!headless)
    if (auto device = CreateSdlSound(mixer)) return device;
  auto sink = std::make_unique<CHeadlessSound>(std::move(mixer));
  if (!wavPath.empty() && sink->OpenOutput(wavPath)) return nullptr;
  return sink;
}

}  // namespace virelle
