/*
 * Copies the monitor record into a plain picture and compares two pictures by groups of fields.
 * SettingsOf and RestOf together cover each copied field but value, so a new measurement alone
 * does not count as a difference.
 */
#include "ward/BedsidePicture.h"

#include "monitor/nimbrelView.h"

#include <tuple>

namespace nimbrel::ward {

BedsidePicture TakePicture(const CnimbrelView& v)
{
    BedsidePicture p;
    p.mode = v.m_nMode;
    p.state = v.m_nState;
    p.method = v.m_nCalibMethod;
    p.input = v.m_nPort;
    p.value = v.m_nValue;
    p.level = v.m_nAlarmLevel;
    p.direction = v.m_nDirection;
    p.delayS = v.m_nAlarmDelay;
    // The record's flags are numbers and only exactly 1 is true; a 2 reads as false.
    p.armed = v.m_bAlarmArmed == 1;
    p.alarm = v.m_bAlarmOn == 1;
    p.flowMlH = v.m_nFlowRate;
    p.drops = v.m_nDropCount;
    p.dropsPerMl = v.m_nDropsPerMl;
    p.attached = v.m_bAttached == 1;
    p.soundReady = v.m_bSoundReady == 1;
    p.led = v.m_bLed == 1;
    p.manualLevel = v.m_nManualLevel;
    p.delta = v.m_nDelta;
    p.status1 = v.m_strStatus1;
    p.status2 = v.m_strStatus2;
    return p;
}

namespace {
auto SettingsOf(const BedsidePicture& p)
{
    // The tuple holds references into p and must not outlive it. A field added to the picture has
    // to join one of the two groups, or its changes go unnoticed.
    return std::tie(p.mode, p.method, p.input, p.manualLevel, p.delta, p.delayS, p.direction, p.led, p.dropsPerMl);
}
auto RestOf(const BedsidePicture& p)
{
    return std::tie(p.state, p.level, p.armed, p.alarm, p.flowMlH, p.drops, p.attached, p.soundReady, p.status1,
                    p.status2);
}
} // namespace

bool SameSettings(const BedsidePicture& a, const BedsidePicture& b) { return SettingsOf(a) == SettingsOf(b); }

bool SameApartFromValue(const BedsidePicture& a, const BedsidePicture& b)
{
    return SameSettings(a, b) && RestOf(a) == RestOf(b);
}

} // namespace nimbrel::ward
