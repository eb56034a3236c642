/*
 * Turns the script's sound tags into calls on two CSoundManager instances, one for music and one
 * for effects, both rebuilt by Recreate over the shared mixer. Music keeps a current and a
 * previous Channel (a sound id plus a tween handle), so a cross-fade can fade one out while the
 * other fades in; effects are kept by script id in channels_. Fades are tweens registered in
 * CTweenRegistry that call back into a manager through a weak pointer, and every path that
 * replaces or drops a channel stops its tween first. Advance runs each frame: it updates both
 * managers, then applies the volume variables and prunes effects that have stopped.
 */
#include "sound/CSoundSystem.h"

#include "graphics/Tween.h"
#include "interpreter/CMainScript.h"
#include "sound/CMixerSound.h"
#include "sound/SoundMessages.h"
#include "system/CIni.h"
#include "variable/CKelVariables.h"
#include "variable/CVarTag.h"

namespace virelle {
namespace {

using Block = CScriptBlock;

constexpr int kEaseInSine = 19;
constexpr int kEaseOutSine = 20;
const std::string kSegain = "s.segain.";

// A key that is present is always parsed with DecimalPrefix and is never replaced by the fallback;
// only a missing key gives the fallback.
int Number(const Block& tag, std::string_view key, int fallback) {
  return tag.Has(key) ? DecimalPrefix(tag.Get(key)) : fallback;
}

// Handle 0 means no tween, and a handle the registry no longer finds is ignored. The handle is
// zeroed either way, so the Channel no longer refers to that tween.
void StopTween(int& handle) {
  if (handle != 0)
    if (ITween* tween = CTweenRegistry::GetInstance().Find(handle)) tween->Stop();
  handle = 0;
}

// A fade is running only while the registry still finds the handle and the tween has not ended.
// ApplyVolumeVariables uses this so that s.segain.* does not override a running fade.
bool IsFading(int handle) {
  if (handle == 0) return false;
  ITween* tween = CTweenRegistry::GetInstance().Find(handle);
  return tween && !tween->IsEnded();
}

}  // namespace

CSoundSystem::CSoundSystem(CMainScript& script, std::shared_ptr<CFileFactory> files, std::shared_ptr<CSoundMixer> mixer)
    : script_(script), files_(std::move(files)), mixer_(std::move(mixer)) {
  // Managers exist from construction on, but the tags are installed only by Register, which needs
  // this object to be owned by a shared_ptr already.
  Recreate();
}

CSoundSystem::~CSoundSystem() {
  // Stops every fade this object registered, so none keeps running after it.
  StopTween(current_.tween);
  StopTween(previous_.tween);
  for (auto& [name, channel] : channels_) StopTween(channel.tween);
}

void CSoundSystem::Recreate() {
  // Tweens are stopped before the Channels are reset, because resetting drops the only handles to
  // them.
  StopTween(current_.tween);
  StopTween(previous_.tween);
  for (auto& [name, channel] : channels_) StopTween(channel.tween);
  current_ = previous_ = Channel{};
  channels_.clear();
  musicTag_.reset();
  effectTags_.clear();
  // One factory and one loader set are shared by both new managers.
  auto factory = std::make_shared<CMixerSoundFactory>(mixer_);
  auto loaders = std::make_shared<CSoundLoaders>(files_);
  // The old managers' players stop as they go.
  music_ = std::make_shared<CSoundManager>(factory, loaders);
  effects_ = std::make_shared<CSoundManager>(factory, loaders);
}

// ---------------------------------------------------------------- per frame

void CSoundSystem::Advance() {
  // Managers update first, and ApplyVolumeVariables then reads their playing state.
  music_->Update();
  effects_->Update();
  ApplyVolumeVariables();
}

void CSoundSystem::ApplyVolumeVariables() {
  CKelVariables& v = script_.Variables();
  // Master volumes follow s.bgmvol and s.sevol only when the variable exists, and are set only
  // when they differ, so the managers are not called every frame.
  if (v.Find("s.bgmvol")) {
    const int master = v.GetInt("s.bgmvol");
    if (master != music_->GetMasterVolume()) music_->SetMasterVolume(master);
  }
  if (v.Find("s.sevol")) {
    const int master = v.GetInt("s.sevol");
    if (master != effects_->GetMasterVolume()) effects_->SetMasterVolume(master);
  }
  for (auto it = channels_.begin(); it != channels_.end();) {
    Channel& channel = it->second;
    // An effect the manager reports as stopped is dropped, with its tween stopped first. erase
    // returns the next iterator, so continue skips the ++it.
    if (effects_->IsPlaying(channel.id) == ISoundPlayer::kStopped) {
      StopTween(channel.tween);
      it = channels_.erase(it);
      continue;
    }
    const std::string name = kSegain + it->first;
    // s.segain.<id> drives the effect's volume every frame unless a fade is running; for example,
    // id "rain" reads s.segain.rain. Once a fade ends, the variable takes over again.
    if (!IsFading(channel.tween) && v.Find(name)) {
      const int gain = v.GetInt(name);
      if (gain != effects_->GetVolume(channel.id)) effects_->SetVolume(channel.id, gain);
    }
    ++it;
  }
}

// Unknown ids are not playing. An effect fading out with StopEffect stays in channels_ and counts
// as playing until its tween removes it.
bool CSoundSystem::IsChannelPlaying(const std::string& id) {
  auto it = channels_.find(id);
  return it != channels_.end() && effects_->IsPlaying(it->second.id) != ISoundPlayer::kStopped;
}

// ---------------------------------------------------------------- helpers

void CSoundSystem::LogFailure(const Block& tag) {
  // Logged at level 1 on the tag's own line, naming the tag and its file attribute.
  script_.LogAt(1, tag.line,
                "[" + tag.name + " file=\"" + tag.Get("file") + "\"] " + script_.Local(messages::kSoundFileFailed));
}

// The tween holds the manager weakly, so a fade still running after Recreate has replaced the
// managers does nothing. With removeAtEnd the sound is removed when the tween ends, which is how
// every fade-out stops its sound. Returns the registry handle that StopTween and IsFading take.
int CSoundSystem::StartFade(CSoundManager& manager, int id, int from, int to, int ms, int ease, bool removeAtEnd) {
  std::weak_ptr<CSoundManager> weak = manager.weak_from_this();
  auto tween = std::make_unique<TTween<int>>(
      [weak, id](int volume) {
        if (auto m = weak.lock()) m->SetVolume(id, volume);
      },
      from, to, ms, 0, ease);
  if (removeAtEnd)
    tween->SetOnEnd([weak, id] {
      if (auto m = weak.lock()) m->Remove(id);
    });
  return CTweenRegistry::GetInstance().Register(std::move(tween));
}

// ---------------------------------------------------------------- music

bool CSoundSystem::PlayMusic(const Block& tag, bool replay) {
  // Both music channels are stopped and removed first, so splay also cancels a cross-fade in
  // progress.
  StopTween(current_.tween);
  StopTween(previous_.tween);
  music_->Remove(current_.id);
  music_->Remove(previous_.id);
  current_ = previous_ = Channel{};
  const int time = Number(tag, "time", 0);
  const int gain = Number(tag, "gain", 1000);
  const bool loop = tag.Get("loop") != "0";
  // With a fade-in the sound starts at volume 1 and tweens up to gain; without one it starts at
  // gain. Example: time=2000 gain=800 plays at 1 and reaches 800 after 2000 ms.
  current_.id = music_->Play(tag.Get("file"), false, loop, time > 0 ? 1 : gain);
  // On failure current_ stays empty and musicTag_ keeps its old value.
  if (current_.id == 0) {
    LogFailure(tag);
    return false;
  }
  if (time > 0) current_.tween = StartFade(*music_, current_.id, 1, gain, time, kEaseInSine, false);
  // A replay does not overwrite the saved tag; every path here returns false.
  if (!replay) musicTag_ = tag;
  return false;
}

bool CSoundSystem::StopMusic(const Block& tag, bool replay) {
  const int time = Number(tag, "time", 0);
  StopTween(current_.tween);
  // The saved tag is cleared even when no music is playing.
  if (!replay) musicTag_.reset();
  if (current_.id == 0) return false;
  if (time < 1) {
    music_->Remove(current_.id);
    current_.id = 0;
    return false;
  }
  // Fades from the current volume, clamped at 0, down to 0, and removes the sound at the end.
  // current_.id stays set during the fade, so MusicId and get_sound_info still see the music.
  const int from = std::max(0, music_->GetVolume(current_.id));
  current_.tween = StartFade(*music_, current_.id, from, 0, time, kEaseInSine, true);
  return false;
}

bool CSoundSystem::CrossFade(const Block& tag, bool replay) {
  StopTween(current_.tween);
  StopTween(previous_.tween);
  // The older previous music is dropped at once; the current music becomes previous and a new
  // current starts.
  music_->Remove(previous_.id);
  previous_ = current_;
  current_ = Channel{};
  const int time = Number(tag, "time", 0);
  const int gain = Number(tag, "gain", 1000);
  const bool loop = tag.Get("loop") != "0";
  current_.id = music_->Play(tag.Get("file"), false, loop, time > 0 ? 1 : gain);
  // If Play fails, current_ stays 0, but the previous music is still cut or faded below.
  if (current_.id == 0) LogFailure(tag);
  else if (!replay) musicTag_ = tag;
  // Without a time, the old music is cut immediately and the new one already plays at gain.
  if (time < 1) {
    music_->Remove(previous_.id);
    previous_ = Channel{};
    return false;
  }
  // Either fade is skipped when its side has no sound; for example, a cross-fade from silence only
  // fades the new music in.
  if (previous_.id != 0) {
    const int from = std::max(0, music_->GetVolume(previous_.id));
    previous_.tween = StartFade(*music_, previous_.id, from, 0, time, kEaseOutSine, true);
  }
  if (current_.id != 0) current_.tween = StartFade(*music_, current_.id, 1, gain, time, kEaseOutSine, false);
  return false;
}

bool CSoundSystem::FadeMusic(const Block& tag) {
  const int time = Number(tag, "time", 0);
  // gain defaults to 0, so sfade without gain fades to silence but, unlike StopMusic, keeps the
  // sound.
  const int gain = Number(tag, "gain", 0);
  StopTween(current_.tween);
  if (current_.id == 0) return false;
  if (time < 1) {
    music_->SetVolume(current_.id, gain);
    return false;
  }
  const int from = std::max(0, music_->GetVolume(current_.id));
  current_.tween = StartFade(*music_, current_.id, from, gain, time, kEaseInSine, false);
  return false;
}

// ---------------------------------------------------------------- effects

bool CSoundSystem::PlayEffect(const Block& tag, bool replay) {
  // Skippable effects are not played while the script is skipping.
  if (Number(tag, "skippable", 0) != 0 && script_.IsSkipping()) return false;
  const std::string& name = tag.Get("id");
  // An effect with the same id is replaced at once, without a fade.
  if (auto it = channels_.find(name); it != channels_.end()) {
    StopTween(it->second.tween);
    effects_->Remove(it->second.id);
    channels_.erase(it);
  }
  CKelVariables& v = script_.Variables();
  const std::string gainName = kSegain + name;
  // The starting volume comes from s.segain.<id>, or 1000 when that variable is unset.
  const int volume = v.Find(gainName) ? v.GetInt(gainName) : 1000;
  const int time = Number(tag, "time", 0);
  // Unlike music, an effect loops only when loop is given and is not "0".
  const bool loop = tag.Has("loop") && tag.Get("loop") != "0";
  Channel channel;
  channel.id = effects_->Play(tag.Get("file"), true, loop, time > 0 ? 1 : volume);
  if (channel.id == 0) {
    LogFailure(tag);
    return false;
  }
  if (time > 0) channel.tween = StartFade(*effects_, channel.id, 1, volume, time, kEaseInSine, false);
  channels_[name] = channel;
  // Only looping effects are recorded in effectTags_; a one-shot effect is never saved.
  if (!replay && loop) effectTags_[name] = tag;
  return false;
}

bool CSoundSystem::StopEffect(const Block& tag, bool replay) {
  const std::string& name = tag.Get("id");
  // The saved tag is erased even when the effect is no longer in channels_.
  if (!replay) effectTags_.erase(name);
  auto it = channels_.find(name);
  if (it == channels_.end()) return false;
  Channel& channel = it->second;
  StopTween(channel.tween);
  const int time = Number(tag, "time", 0);
  if (time < 1) {
    effects_->Remove(channel.id);
    channels_.erase(it);
    return false;
  }
  const int from = std::max(0, effects_->GetVolume(channel.id));
  // The entry stays in channels_ during the fade. When the tween removes the sound,
  // ApplyVolumeVariables sees it stopped and erases the entry.
  channel.tween = StartFade(*effects_, channel.id, from, 0, time, kEaseInSine, true);
  return false;
}

// ---------------------------------------------------------------- registration

void CSoundSystem::Register() {
  // Handlers capture a weak pointer, so the tag table does not keep the system alive; once the
  // system is gone, each tag returns false.
  std::weak_ptr<CSoundSystem> weak = shared_from_this();
  CTagTable& tags = script_.Tags();
  auto reg = [&tags, weak](const char* name, std::function<bool(CSoundSystem&, const Block&, bool)> handler) {
    tags.Register(name, [weak, handler](CMainScript&, const Block& t, bool r) {
      auto self = weak.lock();
      return self ? handler(*self, t, r) : false;
    });
  };
  for (const char* name : {"splay", "sfadein"})
    reg(name, [](CSoundSystem& s, const Block& t, bool r) { return s.PlayMusic(t, r); });
  for (const char* name : {"sfadeout", "sstop"})
    reg(name, [](CSoundSystem& s, const Block& t, bool r) { return s.StopMusic(t, r); });
  reg("sxfade", [](CSoundSystem& s, const Block& t, bool r) { return s.CrossFade(t, r); });
  reg("sfade", [](CSoundSystem& s, const Block& t, bool) { return s.FadeMusic(t); });
  for (const char* name : {"seplay", "sefadein"})
    reg(name, [](CSoundSystem& s, const Block& t, bool r) { return s.PlayEffect(t, r); });
  for (const char* name : {"sefadeout", "sestop"})
    reg(name, [](CSoundSystem& s, const Block& t, bool r) { return s.StopEffect(t, r); });
  // voice records the tag through recordVoice_ when one is set, then plays it like seplay; /voice
  // only records.
  reg("voice", [](CSoundSystem& s, const Block& t, bool r) {
    if (s.recordVoice_) s.recordVoice_(t, r);
    return s.PlayEffect(t, r);
  });
  reg("/voice", [](CSoundSystem& s, const Block& t, bool r) {
    if (s.recordVoice_) s.recordVoice_(t, r);
    return false;
  });

  // Writes <name>.playing for the music and <name>.size, then for each effect in sorted id order
  // <name>.<k>.id, .playing and .gain. Two effects, for example, give name.0.* and name.1.*.
  script_.VarTag().Register("get_sound_info", [weak](const CVarTag::Attributes&, const std::string& name,
                                                     CVarTag::Context& c) {
    auto self = weak.lock();
    if (!self) return;
    c.variables.SetInt(name + ".playing", self->music_->IsPlaying(self->current_.id) != 0 ? 1 : 0);
    c.variables.SetInt(name + ".size", int(self->channels_.size()));
    int k = 0;
    for (const auto& [id, channel] : self->channels_) {
      const std::string prefix = name + "." + std::to_string(k++);
      c.variables.SetString(prefix + ".id", id);
      c.variables.SetInt(prefix + ".playing", self->effects_->IsPlaying(channel.id) != 0 ? 1 : 0);
      c.variables.SetInt(prefix + ".gain", std::max(0, self->effects_->GetVolume(channel.id)));
    }
  });
}

std::shared_ptr<CSoundSystem> RegisterSoundTags(CMainScript& script, std::shared_ptr<CFileFactory> files,
                                                std::shared_ptr<CSoundMixer> mixer) {
  // Constructed first and registered second, because Register calls shared_from_this.
  auto system = std::make_shared<CSoundSystem>(script, std::move(files), std::move(mixer));
  system->Register();
  return system;
}

}  // namespace virelle
