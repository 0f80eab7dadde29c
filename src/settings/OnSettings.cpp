// The settings command: the dialog on a copy of nine fields of the record,
// and the panel brought into line with a confirmed dialog.
#include "monitor/nimbrelView.h"
#include "res/Texts.h"
#include "settings/SetDlg.h"

namespace nimbrel {

namespace {
// The nine fields the dialog edits, under the same names in both.
struct EditedField {
    std::int32_t CnimbrelView::*record;
    std::int32_t CSetDlg::*dialog;
};
constexpr EditedField kEditedFields[] = {
    {&CnimbrelView::m_nMode, &CSetDlg::m_nMode},
    {&CnimbrelView::m_nCalibMethod, &CSetDlg::m_nCalibMethod},
    {&CnimbrelView::m_nManualLevel, &CSetDlg::m_nManualLevel},
    {&CnimbrelView::m_nDelta, &CSetDlg::m_nDelta},
    {&CnimbrelView::m_nAlarmDelay, &CSetDlg::m_nAlarmDelay},
    {&CnimbrelView::m_nPort, &CSetDlg::m_nPort},
    {&CnimbrelView::m_nDirection, &CSetDlg::m_nDirection},
    {&CnimbrelView::m_bLed, &CSetDlg::m_bLed},
    {&CnimbrelView::m_nDropsPerMl, &CSetDlg::m_nDropsPerMl},
};
} // namespace

void CnimbrelView::OnSettings()
{
    CSetDlg dlg(window());
    for (const auto& f : kEditedFields)
        dlg.*f.dialog = this->*f.record;

    if (dlg.DoModal() == IDOK) {
        // Decided on every confirmation, changed or not: a measured method
        // asks for a new calibration.
        if (dlg.m_nCalibMethod != CALIB_MANUAL && m_nState == STATE_IDLE) {
            m_strStatus1 = text::NotCalibrated();
            SetButtonEnabled(m_btnCalibrate, true);
        } else {
            SetButtonEnabled(m_btnCalibrate, false);
        }

        for (const auto& f : kEditedFields)
            this->*f.record = dlg.*f.dialog;
        FollowWatchedInput();

        // With the other methods the last calibration's level stays in force.
        if (m_nCalibMethod == CALIB_MANUAL)
            m_nAlarmLevel = m_nManualLevel;

        SetLedOutput(m_bLed == 1);
    }
    RequestRepaint();
    Handled(PanelHandler::Settings);
}

} // namespace nimbrel
