/*
 * Records, per layer id, the tags replayed to rebuild that layer; Merge folds a tag into the first
 * recorded tag of the same name and keeps the attributes it does not mention.
 */
#include "graphics/CTagHistory.h"

#include <algorithm>

namespace virelle {

void CTagHistory::Merge(const std::string& id, const CScriptBlock& tag) {
  // operator[] creates an empty list for a new id, so merging into an unknown id records the tag.
  List& list = lists_[id];
  for (CScriptBlock& recorded : list) {
    if (recorded.name != tag.name) continue;
    for (const auto& [key, value] : tag.attributes) recorded.attributes[key] = value;
    return;
  }
  list.push_back(tag);
}

void CTagHistory::RemoveNamed(const std::string& id, const std::string& name) {
  auto it = lists_.find(id);
  if (it == lists_.end()) return;
  List& list = it->second;
  list.erase(std::remove_if(list.begin(), list.end(), [&](const CScriptBlock& b) { return b.name == name; }),
             list.end());
}

const CTagHistory::List* CTagHistory::Find(const std::string& id) const {
  auto it = lists_.find(id);
  return it == lists_.end() ? nullptr : &it->second;
}

}  // namespace virelle
