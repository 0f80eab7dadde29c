#pragma once
// The settings dialog on the layout of template 130. It works on a copy: the
// caller sets the nine members, runs DoModal, and reads them back only when
// the dialog was confirmed. It holds nothing of the panel.
#include <QDialog>

#include <cstdint>
#include <memory>

namespace Ui {
class SetDlg;
}

namespace nimbrel {

class DataExchange;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

class CSetDlg : public QDialog {
    Q_OBJECT
public:
    // `owner`: the main window; the dialog is centred over it.
    explicit CSetDlg(QWidget* owner = nullptr);
    ~CSetDlg() override;

    // In the order of the exchange.
    std::int32_t m_nMode = 0;
    std::int32_t m_nCalibMethod = 0;
    std::int32_t m_nManualLevel = 0;
    std::int32_t m_nDelta = 0;
    std::int32_t m_nAlarmDelay = 0;
    std::int32_t m_nPort = 0;
    std::int32_t m_nDirection = 0;
    std::int32_t m_bLed = 0;
    std::int32_t m_nDropsPerMl = 0;

    // Shows the members, runs the dialog modally and returns IDOK when it was
    // confirmed with every check passed, IDCANCEL when it was cancelled.
    int DoModal();

    // The controls by their template ids: 1 and 2 (the buttons), 1000 to 1010.
    QWidget* Control(int id) const;
    // The template id of a control of this dialog, -1 for any other widget.
    static int ControlId(const QWidget* widget);

    // Runs the exchange one way; false at the first failed check.
    bool UpdateData(bool toMembers);

public slots:
    // The "設定" button and the Enter key: ends the dialog only when every
    // field passes; otherwise it stays open at the field that failed.
    void accept() override;

protected:
    void DoDataExchange(DataExchange& dx);

private:
    void SetTexts();
    void FillLists();

    std::unique_ptr<Ui::SetDlg> ui;
};

} // namespace nimbrel
