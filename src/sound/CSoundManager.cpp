/*
 * Plays files under integer ids, pairing each loaded sound with a factory-made player. Each player
 * gets the effective volume: master times the entry's volume over 1000, or 0 while muted. Entries
 * whose players report stopped are dropped at the start of each Play, so the ids of finished
 * sounds then read as unknown.
 */
#include "sound/CSoundManager.h"

#include <algorithm>

namespace virelle {
namespace {
int Clamp(int v) { return std::clamp(v, 0, 1000); }
}  // namespace

int CSoundManager::Play(const std::string& file, bool whole, bool loop, int volume) {
  std::erase_if(entries_, [](auto& e) { return e.second.player->IsPlaying() == ISoundPlayer::kStopped; });
  Entry entry;
  entry.sound = loaders_ ? loaders_->Load(file) : nullptr;
  if (!entry.sound || !factory_) return 0;
  entry.player = factory_->Create();
  if (!entry.player || entry.player->Open(entry.sound, whole)) return 0;
  entry.volume = Clamp(volume);
  // The volume is set before Play, so the player starts at the mixed level. For example, master
  // 500 and entry 600 give 300.
  Apply(entry);
  if (entry.player->Play(loop)) return 0;
  const int id = next_++;
  entries_.emplace(id, std::move(entry));
  return id;
}

int CSoundManager::IsPlaying(int id) {
  auto it = entries_.find(id);
  return it == entries_.end() ? 0 : it->second.player->IsPlaying();
}

int CSoundManager::GetVolume(int id) const {
  auto it = entries_.find(id);
  return it == entries_.end() ? -1 : it->second.volume;
}

void CSoundManager::SetVolume(int id, int volume) {
  auto it = entries_.find(id);
  if (it == entries_.end()) return;
  it->second.volume = Clamp(volume);
  if (!muted_) Apply(it->second);
}

void CSoundManager::SetMasterVolume(int volume) {
  master_ = Clamp(volume);
  if (!muted_)
    for (auto& [id, entry] : entries_) Apply(entry);
}

void CSoundManager::Mute(bool on) {
  muted_ = on;
  // This reapplies the volume even when unmuting, which restores the master-scaled volumes.
  for (auto& [id, entry] : entries_) Apply(entry);
}

void CSoundManager::Update() {
  for (auto& [id, entry] : entries_) entry.player->Update();
}

}  // namespace virelle
