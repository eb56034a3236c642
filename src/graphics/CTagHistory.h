#pragma once
// Per layer id, the layer tags that shaped the layer, kept so that a saved game can
// rebuild the picture by replaying them.
#include <map>
#include <string>
#include <vector>

#include "script/CScriptBlock.h"

namespace virelle {

class CTagHistory {
 public:
  using List = std::vector<CScriptBlock>;

  // The list becomes this tag alone ("lyc").
  void Replace(const std::string& id, const CScriptBlock& tag) { lists_[id] = List{tag}; }
  void Append(const std::string& id, const CScriptBlock& tag) { lists_[id].push_back(tag); }
  // A recorded tag of the same name takes every attribute of `tag`; otherwise `tag` is appended.
  void Merge(const std::string& id, const CScriptBlock& tag);
  void Remove(const std::string& id) { lists_.erase(id); }
  // Drops the recorded tags named `name` from the list of `id`.
  void RemoveNamed(const std::string& id, const std::string& name);
  // Null when nothing is recorded for `id`.
  const List* Find(const std::string& id) const;
  const std::map<std::string, List>& All() const { return lists_; }
  void Clear() { lists_.clear(); }

 private:
  std::map<std::string, List> lists_;
};

}  // namespace virelle
