/*
 * Shows a set of integer settings in a modal dialog and reads them back when the user confirms.
 * The caller fills the members first; DoModal copies them into the controls, and accept copies the
 * controls back and tests them. Both directions run through DoDataExchange, so the field order and
 * limits stand in one place. A refused entry leaves the dialog open, and the members are fit to
 * use only after DoModal has returned IDOK.
 */
#include "settings/SetDlg.h"

#include "monitor/MonitorRecord.h"
#include "platform/DialogUnits.h"
#include "platform/ModalDialog.h"
#include "res/Texts.h"
#include "settings/DataExchange.h"
#include "ui_SetDlg.h"

namespace nimbrel {

namespace {
const char kControlId[] = "controlId";
constexpr QSize kTemplateUnits{215, 234};
// Sizes the list and bounds the range test alike: 8 gives the items and values 0 to 7.
constexpr int kPorts = 8;
} // namespace

CSetDlg::CSetDlg(QWidget* owner) : QDialog(owner), ui(std::make_unique<Ui::SetDlg>())
{
    ui->setupUi(this);
    // A fixed frame with a caption and a close box, nothing more.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    SetTexts();
    FillLists();
    // The radio buttons count 0, 1, 2 in template order, as the method does.
    ui->calibMethodGroup->setId(ui->manualRadio, CALIB_MANUAL);
    ui->calibMethodGroup->setId(ui->referenceRadio, CALIB_REFERENCE);
    ui->calibMethodGroup->setId(ui->measuredRadio, CALIB_MEASURED);
    connect(ui->okButton, &QPushButton::clicked, this, &CSetDlg::accept);
    connect(ui->cancelButton, &QPushButton::clicked, this, &CSetDlg::reject);
    LayOutFromDialogUnits(*this, kTemplateUnits);
}

// Defined here, where ui_SetDlg.h makes Ui::SetDlg a complete type that can be deleted.
CSetDlg::~CSetDlg() = default;

void CSetDlg::SetTexts()
{
    setWindowTitle(text::SettingsDialogTitle());
    ui->okButton->setText(text::SetButton());
    ui->cancelButton->setText(text::CancelButton());
    ui->modeLabel->setText(text::DialogModeLabel());
    ui->calibMethodLabel->setText(text::DialogCalibMethodLabel());
    ui->manualRadio->setText(text::RadioManual());
    ui->referenceRadio->setText(text::RadioReference());
    ui->measuredRadio->setText(text::RadioMeasured());
    ui->manualLevelLabel->setText(text::ManualLevelLabel());
    ui->deltaLabel->setText(text::DeltaLabel());
    ui->delayLabel->setText(text::DelayLabel());
    ui->delayUnitLabel->setText(text::DelayUnitLabel());
    ui->portLabel->setText(text::PortLabel());
    ui->ledCheck->setText(text::LedCheckLabel());
    ui->dropsLabel->setText(text::DropsLabel());
    ui->dropsUnitLabel->setText(text::DropsUnitLabel());
}

// Item i of each list stands for the value i; the lists are filled before any value is shown.
void CSetDlg::FillLists()
{
    ui->modeCombo->addItems({text::ModeSurface(), text::ModeDrip()});
    ui->directionCombo->addItems({text::DirectionAboveItem(), text::DirectionBelowItem()});
    for (int port = 0; port < kPorts; ++port)
        ui->portCombo->addItem(QString::number(port));
}

int CSetDlg::DoModal()
{
    // The result can be ignored: nothing is tested in this direction, so nothing fails.
    UpdateData(false);
    ui->okButton->setFocus(Qt::OtherFocusReason); // the first control with a tab stop
    return RunModal(*this) == QDialog::Accepted ? IDOK : IDCANCEL;
}

// Returning without the base call keeps the dialog open for a correction.
void CSetDlg::accept()
{
    if (UpdateData(true))
        QDialog::accept();
}

// Not all or nothing: a delay of 301 is stored before its test refuses it, and by then the fields
// ahead of it are already overwritten while the port and those after it are not.
bool CSetDlg::UpdateData(bool toMembers)
{
    DataExchange dx(*this, toMembers);
    try {
        DoDataExchange(dx);
    } catch (const DataExchange::Failed&) {
        return false;
    }
    return true;
}

// Each test must directly follow the read of its field. If 4294967297 is typed, Text leaves the
// member at its old value and holds the number aside; only the next MinMaxInt sees it, and another
// read in between would discard it. A failure also puts the focus on the control read last.
void CSetDlg::DoDataExchange(DataExchange& dx)
{
    // The mode and direction lists cannot be typed into; their range test
    // catches the one way left to select nothing, a damaged settings file.
    dx.CBIndex(ui->modeCombo, m_nMode);
    dx.MinMaxInt(m_nMode, MODE_SURFACE, MODE_DRIP);
    dx.Radio(ui->calibMethodGroup, ui->manualRadio, m_nCalibMethod);
    dx.MinMaxInt(m_nCalibMethod, CALIB_MANUAL, CALIB_MEASURED);
    dx.Text(ui->manualLevelEdit, m_nManualLevel);
    dx.MinMaxInt(m_nManualLevel, 0, 1000);
    dx.Text(ui->deltaEdit, m_nDelta);
    dx.MinMaxInt(m_nDelta, 0, 1000);
    dx.Text(ui->delayEdit, m_nAlarmDelay);
    dx.MinMaxInt(m_nAlarmDelay, 0, 300);
    dx.CBIndex(ui->portCombo, m_nPort);
    dx.MinMaxInt(m_nPort, 0, kPorts - 1);
    dx.CBIndex(ui->directionCombo, m_nDirection);
    dx.MinMaxInt(m_nDirection, ALARM_ABOVE, ALARM_BELOW);
    // No range test is needed, as reading yields only 0 or 1.
    dx.Check(ui->ledCheck, m_bLed);
    dx.Text(ui->dropsPerMlEdit, m_nDropsPerMl);
    dx.MinMaxInt(m_nDropsPerMl, 1, 1000);
}

QWidget* CSetDlg::Control(int id) const
{
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (ControlId(child) == id)
            return child;
    }
    return nullptr;
}

int CSetDlg::ControlId(const QWidget* widget)
{
    if (!widget || !qobject_cast<const CSetDlg*>(widget->parentWidget()))
        return -1;
    // A missing property gives an invalid QVariant, whose toInt would return 0 and pass for a real
    // id.
    const QVariant id = widget->property(kControlId);
    return id.isValid() ? id.toInt() : -1;
}

} // namespace nimbrel
