// The panel's drawing: the ruled table of the record, then the status lines.
#include "monitor/nimbrelView.h"

#include "platform/DrawingContext.h"
#include "res/Texts.h"

namespace nimbrel {

namespace {
QString CalibrationText(std::int32_t method)
{
    switch (method) {
    case CALIB_MANUAL:
        return text::CalibManual();
    case CALIB_REFERENCE:
        return text::CalibReference();
    case CALIB_MEASURED:
        return text::CalibMeasured();
    default:
        return QString::number(method); // only a damaged settings file gets here
    }
}
} // namespace

void CnimbrelView::OnDraw(IDrawingContext& dc)
{
    // OnSample requests repaints only once this is set, so samples before the first paint ask for
    // none.
    m_bPainted = 1;

    // Eight rules make seven rows of 20 pixels; the space from 140 to 200 stays unruled for the
    // state label and the two status lines.
    for (int y = 0; y <= 140; y += 20)
        dc.Line(0, y, 300, y);
    dc.Line(0, 200, 300, 200);
    dc.Line(0, 0, 0, 200);
    // The divider stops at 140 because the status lines below use the full width.
    dc.Line(140, 0, 140, 140);
    dc.Line(300, 0, 300, 200);

    dc.Text(1, 1, text::LabelMode());
    dc.Text(1, 21, text::LabelPort());
    dc.Text(1, 41, text::LabelConnection());
    dc.Text(1, 61, text::LabelValue());
    dc.Text(1, 81, text::LabelAlarmLevel());
    dc.Text(1, 101, text::LabelDelay());
    dc.Text(1, 121, text::LabelCalibration());
    dc.Text(1, 141, text::LabelState());

    // Each value shares its label's y and starts one pixel right of the divider, so a row must be
    // moved in both lists together.
    dc.Text(141, 1, m_nMode == MODE_SURFACE ? text::ModeSurface() : text::ModeDrip());
    dc.Text(141, 21, QString::number(m_nPort));
    // Only exactly 1 is shown as connected.
    dc.Text(141, 41, m_bAttached == 1 ? text::Connected() : text::Disconnected());
    dc.Text(141, 61, QString::number(m_nValue));
    dc.Text(141, 81, QString::number(m_nAlarmLevel) + (m_nDirection == ALARM_ABOVE ? text::Above() : text::Below()));
    dc.Text(141, 101, QString::number(m_nAlarmDelay));
    dc.Text(141, 121, CalibrationText(m_nCalibMethod));

    if (m_nMode == MODE_DRIP && m_nState == STATE_MONITORING)
        m_strStatus1 = text::DripRatePrefix() + QString::number(m_nFlowRate);

    dc.Text(1, 161, m_strStatus1);
    dc.Text(1, 181, m_strStatus2);
}

} // namespace nimbrel
