// Button 102: the start and stop of monitoring, and the flow-rate minute.
#include "monitor/nimbrelView.h"

#include "res/Texts.h"

#include <QPushButton>

#include <algorithm>
#include <limits>

namespace nimbrel {

void CnimbrelView::OnMonitor()
{
    if (m_nState == STATE_IDLE) {
        m_nState = STATE_MONITORING;
        m_strStatus2 = text::Monitoring();
        SetButtonEnabled(m_btnCalibrate, false);
        if (m_btnMonitor)
            m_btnMonitor->setText(text::StopCaption());
        OnSample(m_nValue); // a value already on the alarm side starts the delay now
        if (m_nMode == MODE_DRIP) {
            m_nDropCount = 0;
            m_nFlowRate = 0;
            SetTimer(IDT_FLOW_MINUTE, FLOW_MINUTE_MS);
        }
    } else {
        m_nState = STATE_IDLE;
        m_strStatus2 = text::Waiting();
        if (m_btnMonitor)
            m_btnMonitor->setText(text::MonitorCaption());
        if (m_nCalibMethod != CALIB_MANUAL)
            SetButtonEnabled(m_btnCalibrate, true);
        if (m_bAlarmOn == 1) {
            StopAlarmSound();
            KillTimer(IDT_SOUND_REPEAT);
            m_bAlarmOn = 0;
        }
        if (m_bAlarmArmed == 1) {
            KillTimer(IDT_ALARM_DELAY);
            m_bAlarmArmed = 0;
        }
        if (m_nMode == MODE_DRIP)
            KillTimer(IDT_FLOW_MINUTE);
    }
    RequestRepaint();
    Handled(PanelHandler::Monitor);
}

void CnimbrelView::FlowRateMinute()
{
    // A damaged settings file may hold 0 drops per ml: that minute's rate
    // cannot be formed, so the rate shown stays and the count starts again.
    if (m_nDropsPerMl != 0) {
        const std::int64_t rate = std::int64_t{m_nDropCount} * 60 / m_nDropsPerMl; // truncates toward zero
        m_nFlowRate = static_cast<std::int32_t>(std::clamp<std::int64_t>(rate, std::numeric_limits<std::int32_t>::min(),
                                                                         std::numeric_limits<std::int32_t>::max()));
    }
    m_nDropCount = 0;
    RequestRepaint();
}

} // namespace nimbrel
