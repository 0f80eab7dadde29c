// Every sample of the watched input, and the alarm it supervises.
#include "monitor/nimbrelView.h"

#include "res/Texts.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace nimbrel {

namespace {
// A damaged settings file can hold any delay; the product is formed wide and
// kept within what a timer takes. A negative delay raises at once rather than
// never.
int AlarmDelayMs(std::int32_t seconds)
{
    const std::int64_t ms = std::int64_t{seconds} * 1000;
    return static_cast<int>(std::clamp<std::int64_t>(ms, 0, std::numeric_limits<std::int32_t>::max()));
}
} // namespace

void CnimbrelView::OnSample(std::int32_t value)
{
    m_nValue = value;
    if (m_nState == STATE_CALIBRATING)
        TrackCalibrationExtremes(value);
    else if (m_nState == STATE_MONITORING)
        SuperviseAlarm(value);
    if (m_bPainted == 1)
        RequestRepaint();
    Handled(PanelHandler::Sample);
}

void CnimbrelView::TrackCalibrationExtremes(std::int32_t value)
{
    // A surface calibration takes the value of the moment the button is pressed.
    if (m_nMode != MODE_DRIP)
        return;
    if (m_nCalibMethod == CALIB_REFERENCE) {
        // The deepest dip (alarm above) or the highest peak (alarm below)
        // becomes the reference at the end of the window.
        if (m_nDirection == ALARM_ABOVE)
            m_nPeak = std::min(m_nPeak, value);
        else if (m_nDirection == ALARM_BELOW)
            m_nPeak = std::max(m_nPeak, value);
    } else if (m_nCalibMethod == CALIB_MEASURED) {
        m_nPeak = std::max(m_nPeak, value);
        m_nReference = std::min(m_nReference, value);
    }
}

bool CnimbrelView::OnAlarmSide(std::int32_t value) const
{
    // Strict: a value equal to the level is never on the alarm side.
    return (m_nDirection == ALARM_ABOVE && value > m_nAlarmLevel) ||
           (m_nDirection == ALARM_BELOW && value < m_nAlarmLevel);
}

void CnimbrelView::SuperviseAlarm(std::int32_t value)
{
    if (OnAlarmSide(value)) {
        ArmAlarm(); // a raised alarm stays as it is
        return;
    }
    // First the delay, then the raised alarm: the sample that clears an alarm
    // counts a drop only when the alarm side armed the delay again since.
    DisarmAlarm();
    ClearAlarm();
}

void CnimbrelView::ArmAlarm()
{
    if (m_bAlarmArmed != 0)
        return; // the delay under way runs from the first sample on the alarm side
    m_bAlarmArmed = 1;
    SetTimer(IDT_ALARM_DELAY, AlarmDelayMs(m_nAlarmDelay));
}

void CnimbrelView::DisarmAlarm()
{
    if (m_bAlarmArmed != 1)
        return;
    m_bAlarmArmed = 0;
    KillTimer(IDT_ALARM_DELAY);
    // Back from the alarm side before the delay ran out: in drip mode, a drop.
    if (m_nMode == MODE_DRIP && m_nDropCount < std::numeric_limits<std::int32_t>::max())
        ++m_nDropCount;
}

void CnimbrelView::ClearAlarm()
{
    if (m_bAlarmOn != 1)
        return;
    m_strStatus1.clear();
    m_bAlarmOn = 0;
    if (m_bSoundReady == 1) {
        StopAlarmSound();
        KillTimer(IDT_SOUND_REPEAT);
    }
}

void CnimbrelView::RaiseAlarm()
{
    m_strStatus1 = text::Warning();
    KillTimer(IDT_ALARM_DELAY);
    m_bAlarmArmed = 0;
    m_bAlarmOn = 1;
    if (m_bSoundReady == 1) {
        PlayAlarmSound();
        SetTimer(IDT_SOUND_REPEAT, SOUND_REPEAT_MS);
    }
    RequestRepaint();
}

} // namespace nimbrel
