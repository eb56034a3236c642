/*
 * Stores a key set and two wheel flags for each role number, and answers role queries by asking
 * the CInput about each bound key. The wheel flags are tested first, through IsDown, which resets
 * a wheel pseudo-key it reports.
 */
#include "input/CKeyConfig.h"

#include "input/CInput.h"

namespace virelle {

void CKeyConfig::ClearRole(int role) {
  m_keys[role].clear();
  m_wheelUp[role] = false;
  m_wheelDown[role] = false;
}

void CKeyConfig::AddKey(int role, int key) {
  if (key == CInput::kWheelUp)
    m_wheelUp[role] = true;
  else if (key == CInput::kWheelDown)
    m_wheelDown[role] = true;
  else
    m_keys[role].insert(key);
}

// A role with no entry counts as unbound. Because IsDown resets the wheel key, one notch satisfies
// only the first role query that sees it.
bool CKeyConfig::Wheel(int role) const {
  auto up = m_wheelUp.find(role);
  if (up != m_wheelUp.end() && up->second && m_input->IsDown(CInput::kWheelUp)) return true;
  auto down = m_wheelDown.find(role);
  return down != m_wheelDown.end() && down->second && m_input->IsDown(CInput::kWheelDown);
}

bool CKeyConfig::IsRolePushed(int role) const {
  if (!m_input) return false;
  if (Wheel(role)) return true;
  auto it = m_keys.find(role);
  if (it == m_keys.end()) return false;
  for (int key : it->second)
    if (m_input->IsPushed(key)) return true;
  return false;
}

bool CKeyConfig::IsRoleDown(int role) const {
  if (!m_input) return false;
  if (Wheel(role)) return true;
  auto it = m_keys.find(role);
  if (it == m_keys.end()) return false;
  for (int key : it->second)
    if (m_input->IsDown(key)) return true;
  return false;
}

}  // namespace virelle
