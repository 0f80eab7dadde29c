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

    if (m_nState == STATE_CALIBRATING) {
        if (m_nMode == MODE_DRIP) {
            if (m_nCalibMethod == CALIB_REFERENCE) {
                if (m_nDirection == ALARM_ABOVE) {
                    if (value < m_nPeak)
                        m_nPeak = value;
                } else if (m_nDirection == ALARM_BELOW) {
                    if (value > m_nPeak)
                        m_nPeak = value;
                }
            } else if (m_nCalibMethod == CALIB_MEASURED) {
                if (value > m_nPeak)
                    m_nPeak = value;
                if (value < m_nReference)
                    m_nReference = value;
            }
        }
    } else if (m_nState == STATE_MONITORING) {
        const bool alarmSide = (m_nDirection == ALARM_ABOVE && value > m_nAlarmLevel) ||
                               (m_nDirection == ALARM_BELOW && value < m_nAlarmLevel);
        if (alarmSide) {
            if (m_bAlarmArmed == 0) {
                m_bAlarmArmed = 1;
                SetTimer(IDT_ALARM_DELAY, AlarmDelayMs(m_nAlarmDelay));
            }
        } else {
            if (m_bAlarmArmed == 1) {
                m_bAlarmArmed = 0;
                KillTimer(IDT_ALARM_DELAY);
                if (m_nMode == MODE_DRIP && m_nDropCount < std::numeric_limits<std::int32_t>::max())
                    ++m_nDropCount;
            }
            if (m_bAlarmOn == 1) {
                m_strStatus1.clear();
                m_bAlarmOn = 0;
                if (m_bSoundReady == 1) {
                    StopAlarmSound();
                    KillTimer(IDT_SOUND_REPEAT);
                }
            }
        }
    }

    if (m_bPainted == 1)
        RequestRepaint();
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
