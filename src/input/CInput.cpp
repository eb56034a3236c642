/*
 * Advances each key's state once per Update from the source's key-down reports, and answers key
 * queries from those states. The two wheel pseudo-keys are skipped by Update and set only by
 * OnWheel. A query that finds a wheel key active resets it to up, so one notch answers one query.
 * The cursor is read from the source at most once between Updates or mapping changes, and is
 * mapped to logical coordinates with the scale and offsets.
 */
#include "input/CInput.h"

#include <cmath>

#include "input/IKeyStateSource.h"

namespace virelle {

CInput::CInput(IKeyStateSource* source) : m_source(source) {}

void CInput::Update(std::uint32_t now) {
  if (m_source) {
    for (int code = 0; code < 256; ++code) {
      if (code == kWheelUp || code == kWheelDown) continue;
      int& state = m_state[code];
      if (m_source->IsKeyDown(code)) {
        // Up or released becomes pushed and records the press time. A key still down becomes
        // repeating once it has been down longer than kRepeatDelay, and held before that: pressed
        // at 1000, it is held at 1400 and repeating from 1501.
        if (state == kUp || state == kReleased) {
          state = kPushed;
          m_pressTime[code] = now;
        } else {
          // Wrapping difference keeps the repeat right across a clock wrap.
          state = (now - m_pressTime[code] > std::uint32_t(kRepeatDelay)) ? kRepeating : kHeld;
        }
      } else {
        // A key that was down is released for exactly one frame, then up.
        state = (state == kPushed || state == kHeld || state == kRepeating) ? kReleased : kUp;
      }
    }
  }
  m_cursorRead = false;
}

int CInput::OnWheel(bool up) {
  int code = up ? kWheelUp : kWheelDown;
  m_state[code] = kPushed;
  return code;
}

void CInput::SetLogicalMapping(float scale, float offsetX, float offsetY) {
  m_scale = scale;
  m_offsetX = offsetX;
  m_offsetY = offsetY;
  m_cursorRead = false;
}

void CInput::ReadCursor() {
  if (m_cursorRead) return;
  m_cursorRead = true;
  if (m_source) m_source->GetCursor(m_client.x, m_client.y);
  // Rounds to nearest, halves up: client x 500, offset 80 and scale 0.5 give floor(210 + 0.5) =
  // 210.
  m_logical.x = int(std::floor((float(m_client.x) - m_offsetX) * m_scale + 0.5f));
  m_logical.y = int(std::floor((float(m_client.y) - m_offsetY) * m_scale + 0.5f));
}

CInput::Point CInput::GetMousePoint() {
  ReadCursor();
  return m_client;
}

CInput::Point CInput::GetLogicalMousePoint() {
  ReadCursor();
  return m_logical;
}

bool CInput::IsMouseInClient() {
  if (!m_source) return false;
  ReadCursor();
  int w = 0, h = 0;
  m_source->GetClientSize(w, h);
  // The right and bottom edges count as inside, so x equal to the width passes.
  return m_client.x >= 0 && m_client.y >= 0 && m_client.x <= w && m_client.y <= h;
}

int CInput::QueryState(int code) {
  if (code < 0 || code > 255 || !m_source || !m_source->IsForeground()) return -1;
  if (code == 1 || code == 2) {
    if (!IsMouseInClient()) return -1;
    // Buttons 1 and 2 fail outside the client area. When the platform swaps them, 3 - code maps 1
    // to 2 and 2 to 1.
    if (m_source->AreButtonsSwapped()) code = 3 - code;
  }
  return code;
}

bool CInput::IsPushed(int code) {
  int c = QueryState(code);
  if (c < 0 || m_state[c] != kPushed) return false;
  if (c == kWheelUp || c == kWheelDown) m_state[c] = kUp;
  return true;
}

bool CInput::IsDown(int code) {
  int c = QueryState(code);
  if (c < 0) return false;
  int s = m_state[c];
  if (s != kPushed && s != kHeld && s != kRepeating) return false;
  if (c == kWheelUp || c == kWheelDown) m_state[c] = kUp;
  return true;
}

bool CInput::IsRepeat(int code) {
  int c = QueryState(code);
  if (c < 0) return false;
  int s = m_state[c];
  if (s != kPushed && s != kRepeating) return false;
  if (c == kWheelUp || c == kWheelDown) m_state[c] = kUp;
  return true;
}

bool CInput::IsReleased(int code) {
  int c = QueryState(code);
  return c >= 0 && m_state[c] == kReleased;
}

}  // namespace virelle
