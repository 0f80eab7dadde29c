// Button 101: the calibration procedures of each method and mode.
#include "monitor/nimbrelView.h"

#include "res/Texts.h"

#include <algorithm>
#include <limits>

namespace nimbrel {

// Formed in 64 bits so that no stored value can overflow; the clamps are those
// of the level's scale, and the result always fits the record's field.
std::int32_t CnimbrelView::DeltaRule(std::int32_t base) const
{
    constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
    std::int64_t level;
    // Each direction is limited only on the side it moves towards: above, 950 with a delta of 80
    // gives 1000 instead of 1030; below, 50 with 80 gives 0 instead of -30.
    if (m_nDirection == ALARM_ABOVE) {
        level = std::int64_t{base} + m_nDelta;
        if (level > 1000)
            level = 1000;
    } else {
        level = std::int64_t{base} - m_nDelta;
        if (level < 0)
            level = 0;
    }
    return static_cast<std::int32_t>(std::clamp(level, lo, hi));
}

std::int32_t CnimbrelView::Midpoint(std::int32_t a, std::int32_t b)
{
    // Widening a makes the whole sum 64-bit; 200 and 301 give 250, -3 and 0 give -1.
    return static_cast<std::int32_t>((std::int64_t{a} + b) / 2); // truncates toward zero
}

// At most one of the four blocks runs, since none changes the method or the mode. The manual
// method matches none and leaves the level alone.
void CnimbrelView::OnCalibrate()
{
    if (m_nCalibMethod == CALIB_REFERENCE && m_nMode == MODE_SURFACE) {
        m_nReference = m_nValue;
        m_strStatus1 = text::ReferenceMeasured();
        m_nAlarmLevel = DeltaRule(m_nReference);
    }
    if (m_nCalibMethod == CALIB_MEASURED && m_nMode == MODE_SURFACE) {
        if (m_nState != STATE_CALIBRATING) {
            m_nAlarmLevel = m_nValue; // the empty state, shown as the level until the second press
            // OnMonitor takes any state but idle as a stop, so a press between the two
            // measurements would drop the calibration.
            SetButtonEnabled(m_btnMonitor, false);
            m_nState = STATE_CALIBRATING;
            m_strStatus1 = text::EmptyMeasured();
            m_strStatus2 = text::MeasureDripping();
        } else {
            m_nReference = m_nValue; // the dripping state
            m_nState = STATE_IDLE;
            // The level still holds the empty value from the first press: 100 then 300 gives 200.
            m_nAlarmLevel = Midpoint(m_nAlarmLevel, m_nValue);
            m_strStatus1 = text::AlarmValueCalculated();
            m_strStatus2 = text::Waiting();
            SetButtonEnabled(m_btnMonitor, true);
        }
    }
    if (m_nCalibMethod == CALIB_REFERENCE && m_nMode == MODE_DRIP) {
        // Starting from the current value gives the window a result even if no sample arrives;
        // TrackCalibrationExtremes moves it from here.
        m_nPeak = m_nValue;
        SetTimer(IDT_CALIBRATION, CALIBRATION_WINDOW_MS);
        m_strStatus1 = text::DripReferenceWindow1();
        m_strStatus2 = text::DripReferenceWindow2();
        // A second press would restart the window, so both buttons stay off until
        // EndCalibrationWindow.
        SetButtonEnabled(m_btnCalibrate, false);
        SetButtonEnabled(m_btnMonitor, false);
        m_nState = STATE_CALIBRATING;
    }
    if (m_nCalibMethod == CALIB_MEASURED && m_nMode == MODE_DRIP) {
        m_nPeak = m_nValue;
        m_nReference = m_nValue;
        SetTimer(IDT_CALIBRATION, CALIBRATION_WINDOW_MS);
        m_strStatus1 = text::DripMeasuredWindow1();
        m_strStatus2 = text::DripMeasuredWindow2();
        SetButtonEnabled(m_btnCalibrate, false);
        SetButtonEnabled(m_btnMonitor, false);
        m_nState = STATE_CALIBRATING;
    }
    RequestRepaint();
    Handled(PanelHandler::Calibrate);
}

void CnimbrelView::EndCalibrationWindow()
{
    if (m_nCalibMethod == CALIB_REFERENCE && m_nMode == MODE_DRIP && m_nState == STATE_CALIBRATING) {
        m_strStatus1 = text::ReferenceMeasured();
        m_strStatus2 = text::Waiting();
        // With the alarm above, m_nPeak is the lowest value seen: a dip to 120 and a delta of 50
        // set the level to 170.
        m_nAlarmLevel = DeltaRule(m_nPeak);
        m_nState = STATE_IDLE;
        SetButtonEnabled(m_btnCalibrate, true);
        SetButtonEnabled(m_btnMonitor, true);
    }
    if (m_nCalibMethod == CALIB_MEASURED && m_nMode == MODE_DRIP && m_nState == STATE_CALIBRATING) {
        m_strStatus1 = text::AlarmLevelSet();
        m_strStatus2 = text::Waiting();
        // Halfway between the highest and lowest sample: 420 and 180 give 300.
        m_nAlarmLevel = Midpoint(m_nPeak, m_nReference);
        m_nState = STATE_IDLE;
        SetButtonEnabled(m_btnCalibrate, true);
        SetButtonEnabled(m_btnMonitor, true);
    }
    // Panel timers repeat until killed, so this is done even when neither block applied.
    KillTimer(IDT_CALIBRATION);
    RequestRepaint();
}

} // namespace nimbrel
