/*
 * Opens one SDL audio device whose callback, running on SDL's audio thread, passes each buffer
 * straight to the shared mixer to fill. CreateSdlSound builds the device and calls Open. If the
 * audio subsystem or the device cannot be started, it logs the SDL error and returns null. The
 * destructor undoes Open in reverse order, closing the device before quitting the subsystem.
 */
#include "platform/sdl/CSdlSound.h"

#include <SDL.h>

#include <cstdio>

namespace virelle {
namespace {

class CSdlSound : public ISoundDevice {
 public:
  explicit CSdlSound(std::shared_ptr<CSoundMixer> mixer) : mixer_(std::move(mixer)) {}
  ~CSdlSound() override {
    if (device_ != 0) SDL_CloseAudioDevice(device_);  // waits for a running callback
    if (initialized_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  CSdlSound(const CSdlSound&) = delete;
  CSdlSound& operator=(const CSdlSound&) = delete;

  // True on failure.
  bool Open() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return true;
    initialized_ = true;
    SDL_AudioSpec want{};
    SDL_AudioSpec have{};
    want.freq = kMixRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &Callback;
    want.userdata = this;
    // SDL converts to whatever the hardware takes; the mixer always sees this format.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) return true;
    // Devices open paused, so the callback starts only after this call.
    SDL_PauseAudioDevice(device_, 0);
    return false;
  }
  bool IsClockDriven() const override { return false; }

 private:
  static void Callback(void* self, Uint8* stream, int len) {
    auto* sound = static_cast<CSdlSound*>(self);
    // len counts bytes; a frame is two 16-bit samples, so 4 bytes, and a 4096-byte buffer is 1024
    // frames.
    sound->mixer_->Mix(reinterpret_cast<std::int16_t*>(stream), std::size_t(len) / 4);
  }

  std::shared_ptr<CSoundMixer> mixer_;
  SDL_AudioDeviceID device_ = 0;
  bool initialized_ = false;
};

}  // namespace

std::unique_ptr<ISoundDevice> CreateSdlSound(std::shared_ptr<CSoundMixer> mixer) {
  auto sound = std::make_unique<CSdlSound>(std::move(mixer));
  if (sound->Open()) {
    std::fprintf(stderr, "audio: no audio device (%s); sound is mixed silently\n", SDL_GetError());
    return nullptr;
  }
  return sound;
}

}  // namespace virelle
