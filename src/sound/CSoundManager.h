#pragma once
// A set of playing sounds under integer ids (from 1, never reused; 0 is "no
// sound"), with a master volume and a mute switch. The interpreter keeps one for
// music and one for effects and voices.
#include <map>
#include <memory>
#include <string>

#include "sound/CSoundLoaders.h"
#include "sound/ISoundPlayer.h"

namespace virelle {

class CSoundManager : public std::enable_shared_from_this<CSoundManager> {
 public:
  CSoundManager(std::shared_ptr<ISoundPlayerFactory> factory, std::shared_ptr<ISoundLoader> loaders)
      : factory_(std::move(factory)), loaders_(std::move(loaders)) {}

  // The new id, or 0 when the file does not open or play.
  int Play(const std::string& file, bool whole, bool loop, int volume);
  void Remove(int id) { entries_.erase(id); }
  // 0 stopped or unknown, 1 playing once, 2 looping.
  int IsPlaying(int id);
  // -1 for an unknown id.
  int GetVolume(int id) const;
  void SetVolume(int id, int volume);
  int GetMasterVolume() const { return master_; }
  void SetMasterVolume(int volume);
  void Mute(bool on);
  bool IsMuted() const { return muted_; }
  // Refills the streaming players (once per frame).
  void Update();

 private:
  struct Entry {
    std::shared_ptr<ISound> sound;
    std::unique_ptr<ISoundPlayer> player;
    int volume = 1000;
  };
  void Apply(Entry& entry) const { entry.player->SetVolume(muted_ ? 0 : master_ * entry.volume / 1000); }

  std::shared_ptr<ISoundPlayerFactory> factory_;
  std::shared_ptr<ISoundLoader> loaders_;
  std::map<int, Entry> entries_;
  int next_ = 1;
  int master_ = 1000;
  bool muted_ = false;
};

}  // namespace virelle
