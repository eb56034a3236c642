#pragma once
// The interpreter's sound: the music manager and the effect manager, the current
// and the fading-out music with their volume tweens, the named effect channels,
// the sound tags ("splay" ... "/voice"), the per-frame volume variables and the
// var function "get_sound_info". It is the interpreter's ISoundHost.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "file/CFile.h"
#include "interpreter/IScriptServices.h"
#include "script/CScriptBlock.h"
#include "sound/CSoundManager.h"
#include "sound/CSoundMixer.h"

namespace virelle {

class CMainScript;

class CSoundSystem : public ISoundHost, public std::enable_shared_from_this<CSoundSystem> {
 public:
  // Records "voice" and "/voice" into the current message layer's tags (replay flag given).
  using TagRecorder = std::function<void(const CScriptBlock& tag, bool replay)>;

  CSoundSystem(CMainScript& script, std::shared_ptr<CFileFactory> files, std::shared_ptr<CSoundMixer> mixer);
  ~CSoundSystem() override;

  // Installs the sound tags and "get_sound_info".
  void Register();
  void SetVoiceRecorder(TagRecorder recorder) { recordVoice_ = std::move(recorder); }

  // ISoundHost
  void Advance() override;
  bool IsChannelPlaying(const std::string& id) override;
  void Recreate() override;

  CSoundManager& Music() { return *music_; }
  CSoundManager& Effects() { return *effects_; }
  int MusicId() const { return current_.id; }
  // The tag that started the current music, and the looping effects' tags (save data).
  const std::optional<CScriptBlock>& MusicTag() const { return musicTag_; }
  const std::map<std::string, CScriptBlock>& EffectTags() const { return effectTags_; }

 private:
  struct Channel {
    int id = 0;
    int tween = 0;
  };

  bool PlayMusic(const CScriptBlock& tag, bool replay);
  bool StopMusic(const CScriptBlock& tag, bool replay);
  bool CrossFade(const CScriptBlock& tag, bool replay);
  bool FadeMusic(const CScriptBlock& tag);
  bool PlayEffect(const CScriptBlock& tag, bool replay);
  bool StopEffect(const CScriptBlock& tag, bool replay);
  void LogFailure(const CScriptBlock& tag);
  // A volume tween of `manager`'s sound `id`; removes the sound at the end when `removeAtEnd`.
  int StartFade(CSoundManager& manager, int id, int from, int to, int ms, int ease, bool removeAtEnd);
  void ApplyVolumeVariables();

  CMainScript& script_;
  std::shared_ptr<CFileFactory> files_;
  std::shared_ptr<CSoundMixer> mixer_;
  std::shared_ptr<CSoundManager> music_;
  std::shared_ptr<CSoundManager> effects_;
  Channel current_;
  Channel previous_;
  std::map<std::string, Channel> channels_;
  std::optional<CScriptBlock> musicTag_;
  std::map<std::string, CScriptBlock> effectTags_;
  TagRecorder recordVoice_;
};

// Creates the sound system over `mixer` and installs its tags; hand the result to
// the interpreter's services as the sound host.
std::shared_ptr<CSoundSystem> RegisterSoundTags(CMainScript& script, std::shared_ptr<CFileFactory> files,
                                                std::shared_ptr<CSoundMixer> mixer);

}  // namespace virelle
