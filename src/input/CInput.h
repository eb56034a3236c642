#pragma once
// Per-frame key state machine over every virtual key plus the two wheel
// pseudo-keys, and the cursor mapped into logical screen coordinates.
#include <array>
#include <cstdint>

namespace virelle {

class IKeyStateSource;

class CInput {
 public:
  static constexpr int kWheelUp = 136;
  static constexpr int kWheelDown = 137;
  static constexpr int kRepeatDelay = 500;

  enum KeyState { kUp = 0, kPushed = 1, kHeld = 2, kRepeating = 3, kReleased = 4 };

  struct Point {
    int x = 0;
    int y = 0;
  };

  // `source` must outlive the input object; null means no input at all.
  explicit CInput(IKeyStateSource* source = nullptr);
  void SetSource(IKeyStateSource* source) { m_source = source; }

  // Once per frame, before scripts run, with the current time in ms.
  void Update(std::uint32_t now);
  // From the window's wheel event: marks pseudo-key 136 (up) or 137 (down) pushed.
  int OnWheel(bool up);

  Point GetMousePoint();
  Point GetLogicalMousePoint();
  bool IsMouseInClient();
  // Logical mapping of the back buffer (scale, then offsets in client pixels;
  // the offsets of a side cut are fractional and are not rounded).
  void SetLogicalMapping(float scale, float offsetX, float offsetY);

  bool IsPushed(int code);
  bool IsDown(int code);
  bool IsRepeat(int code);
  bool IsReleased(int code);

  int RawState(int code) const { return (code >= 0 && code < 256) ? m_state[code] : kUp; }

 private:
  // The state of `code` as the queries see it, or -1 when the query must fail.
  int QueryState(int code);
  void ReadCursor();

  IKeyStateSource* m_source;
  std::array<int, 256> m_state{};
  std::array<std::uint32_t, 256> m_pressTime{};
  Point m_client;
  Point m_logical;
  bool m_cursorRead = false;
  float m_scale = 1.0f;
  float m_offsetX = 0;
  float m_offsetY = 0;
};

}  // namespace virelle
