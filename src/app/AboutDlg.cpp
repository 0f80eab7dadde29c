/*
 * Fills a generated form with the program's texts and icon, sizes it from dialog units, and runs
 * it modally from a stack object.
 */
#include "app/AboutDlg.h"

#include "platform/DialogUnits.h"
#include "platform/ModalDialog.h"
#include "res/AppIcon.h"
#include "res/Texts.h"
#include "ui_AboutDlg.h"

namespace nimbrel {

namespace {
constexpr QSize kTemplateUnits{235, 55};
}

CAboutDlg::CAboutDlg(QWidget* owner) : QDialog(owner), ui(std::make_unique<Ui::AboutDlg>())
{
    ui->setupUi(this);
    // CustomizeWindowHint drops the default title bar hints, so just the ones listed here are
    // requested.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(text::AboutCaption());
    // Plain text: an ampersand in these lines is a character, not an access key.
    ui->versionLabel->setText(text::AboutVersion());
    ui->secondLineLabel->setText(text::AboutSecondLine());
    ui->okButton->setText(text::OkButton());
    connect(ui->okButton, &QPushButton::clicked, this, &QDialog::accept);
    LayOutFromDialogUnits(*this, kTemplateUnits);
    // Read after the layout step, so the pixmap is requested at the label's laid-out size.
    const QSize iconSize = ui->iconLabel->size();
    ui->iconLabel->setPixmap(AppIcon().pixmap(iconSize));
    ui->okButton->setFocus(Qt::OtherFocusReason);
}

// Defined here because unique_ptr needs the complete Ui::AboutDlg to delete it, and the header
// only forward-declares that type.
CAboutDlg::~CAboutDlg() = default;

void OnAppAbout(QWidget* owner)
{
    CAboutDlg dlg(owner);
    RunModal(dlg);
}

} // namespace nimbrel
