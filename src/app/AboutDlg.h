#pragma once
// The version box on the layout of template 100: the icon, the version, a
// second line and OK. It exchanges no data; what it returns is not looked at.
#include <QDialog>

#include <memory>

namespace Ui {
class AboutDlg;
}

namespace nimbrel {

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* owner = nullptr);
    ~CAboutDlg() override;

private:
    std::unique_ptr<Ui::AboutDlg> ui;
};

// The version command: the box, modal over the main window, while the
// panel's timers and the board's events go on behind it.
void OnAppAbout(QWidget* owner);

} // namespace nimbrel
