#include "ward/RecordPicture.h"

#include "monitor/MonitorRecord.h"
#include "monitor/nimbrelView.h"

namespace nimbrel::ward {

namespace {
// A damaged settings file may hold any number: it is named as the nearest
// meaning the panel gives it (a mode other than drip watches a surface, and so on).
protocol::Phase PhaseOf(std::int32_t state)
{
    switch (state) {
    case STATE_CALIBRATING:
        return protocol::Phase::Calibrating;
    case STATE_MONITORING:
        return protocol::Phase::Monitoring;
    default:
        return protocol::Phase::Idle;
    }
}

protocol::Method MethodOf(std::int32_t method)
{
    switch (method) {
    case CALIB_REFERENCE:
        return protocol::Method::Reference;
    case CALIB_MEASURED:
        return protocol::Method::Measured;
    default:
        return protocol::Method::Manual;
    }
}
} // namespace

protocol::BedsidePicture TakePicture(const CnimbrelView& v)
{
    protocol::BedsidePicture p;
    p.mode = v.m_nMode == MODE_DRIP ? protocol::Mode::Drip : protocol::Mode::Surface;
    p.state = PhaseOf(v.m_nState);
    p.method = MethodOf(v.m_nCalibMethod);
    p.input = v.m_nPort;
    p.value = v.m_nValue;
    p.level = v.m_nAlarmLevel;
    p.direction = v.m_nDirection == ALARM_BELOW ? protocol::Direction::Below : protocol::Direction::Above;
    p.delayS = v.m_nAlarmDelay;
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

} // namespace nimbrel::ward
