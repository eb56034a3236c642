#pragma once
// The audio device of a windowed run: one SDL2 device for the process, 44100 Hz
// 16-bit stereo with buffers of 1024 frames, whose callback only runs the mixer.
#include <memory>

#include "sound/CSoundMixer.h"
#include "sound/ISoundDevice.h"

namespace virelle {

// The device, or null when no audio device can be opened.
std::unique_ptr<ISoundDevice> CreateSdlSound(std::shared_ptr<CSoundMixer> mixer);

}  // namespace virelle
