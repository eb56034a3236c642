#pragma once
// Numbered roles bound to sets of keys, so that waits test a role instead of keys.
#include <map>
#include <set>

namespace virelle {

class CInput;

class CKeyConfig {
 public:
  explicit CKeyConfig(CInput* input = nullptr) : m_input(input) {}
  virtual ~CKeyConfig() = default;

  void SetInput(CInput* input) { m_input = input; }
  // Empties the role's keys and both of its wheel flags.
  void ClearRole(int role);
  // 136 and 137 set the role's wheel flags; other codes join its key set.
  void AddKey(int role, int key);
  // Triggered this frame: a wheel notch of the role, or any of its keys pushed.
  bool IsRolePushed(int role) const;
  // Held: a wheel notch of the role, or any of its keys down.
  bool IsRoleDown(int role) const;

  const std::map<int, std::set<int>>& Keys() const { return m_keys; }
  std::map<int, std::set<int>>& Keys() { return m_keys; }

 private:
  bool Wheel(int role) const;

  CInput* m_input;
  std::map<int, std::set<int>> m_keys;
  std::map<int, bool> m_wheelUp;
  std::map<int, bool> m_wheelDown;
};

}  // namespace virelle
