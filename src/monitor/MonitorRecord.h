#pragma once
// The enumerations, timer ids and control ids of the monitor record.

namespace nimbrel {

// m_nState
inline constexpr int STATE_IDLE = 0;
inline constexpr int STATE_CALIBRATING = 1;
inline constexpr int STATE_MONITORING = 2;

// m_nMode
inline constexpr int MODE_SURFACE = 0;
inline constexpr int MODE_DRIP = 1;

// m_nCalibMethod
inline constexpr int CALIB_MANUAL = 0;
inline constexpr int CALIB_REFERENCE = 1;
inline constexpr int CALIB_MEASURED = 2;

// m_nDirection
inline constexpr int ALARM_ABOVE = 0;
inline constexpr int ALARM_BELOW = 1;

// The panel's timers
inline constexpr int IDT_ALARM_DELAY = 1;
inline constexpr int IDT_CALIBRATION = 2;
inline constexpr int IDT_SOUND_REPEAT = 3;
inline constexpr int IDT_FLOW_MINUTE = 4;

inline constexpr int CALIBRATION_WINDOW_MS = 15000;
inline constexpr int SOUND_REPEAT_MS = 3000;
inline constexpr int FLOW_MINUTE_MS = 60000;

// Buttons and commands
inline constexpr int IDC_CALIBRATE = 101;
inline constexpr int IDC_MONITOR = 102;
inline constexpr int ID_SETTINGS = 32772;
inline constexpr int ID_SAVE_SETTINGS = 32774;

// Defaults of the two settings that are not 0 without a settings file
inline constexpr int DEFAULT_LED = 1;
inline constexpr int DEFAULT_DROPS_PER_ML = 15;

// The panel's client area and its buttons (left, top, width, height)
inline constexpr int PANEL_WIDTH = 301;
inline constexpr int PANEL_HEIGHT = 301;

} // namespace nimbrel
