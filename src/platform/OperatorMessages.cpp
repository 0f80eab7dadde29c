#include "platform/OperatorMessages.h"

#include "platform/ModalDialog.h"
#include "res/Texts.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QTreeView>

#include <algorithm>

namespace nimbrel {
namespace {
std::function<void(const QString&)> g_sink;
std::function<std::optional<QString>(const FileChoice&)> g_chooser;
// A box as narrow as a short text ("二重起動です") has its caption cut by the
// window manager ("ni…el"): the box is made at least as wide as the caption
// in a bold face, plus the title bar's icon and buttons.
void KeepCaptionWhole(QMessageBox& box)
{
    QFont bold = box.font();
    bold.setBold(true);
    const QFontMetrics title(bold);
    const int titleBarExtras = 6 * (title.height() + 8); // icon, three buttons, margins
    const int width = title.horizontalAdvance(box.windowTitle()) + titleBarExtras;
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
}

// The detail view shows every column whole ("185 KiB", "18 Dec 2026
// 17:45:07", not "185...KiB"): the name takes what is left, and the dialog is
// wide enough for a long name beside them.
void ShowColumnsWhole(QFileDialog& dialog)
{
    if (auto* files = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = files->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    const QFontMetrics fm(dialog.font());
    dialog.resize(std::max(dialog.sizeHint().width(), 60 * fm.averageCharWidth() + 200), dialog.sizeHint().height());
}

} // namespace

void SetMessageSink(std::function<void(const QString&)> sink) { g_sink = std::move(sink); }

void SetFileChooser(std::function<std::optional<QString>(const FileChoice&)> chooser)
{
    g_chooser = std::move(chooser);
}

void ShowOperatorMessage(const QString& text, QWidget* parent)
{
    if (g_sink) {
        g_sink(text);
        return;
    }
    QMessageBox box(QMessageBox::Warning, text::AppTitle(), text, QMessageBox::Ok, parent);
    MakeModal(box);
    KeepCaptionWhole(box);
    box.exec();
}

std::optional<QString> ChooseFile(const FileChoice& choice, QWidget* parent)
{
    if (g_chooser)
        return g_chooser(choice);
    const bool open = choice.kind == FileChoice::Kind::Open;
    QFileDialog dialog(parent, open ? text::OpenTitle() : text::SaveAsTitle());
    // Qt's own dialog, the same on every desktop, so that the filter below holds.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setNameFilter(text::AllFilesFilter());
    // "*.*" means every file to the operator, also one with no dot in its
    // name, such as a saved "Untitled"; as a pattern it would hide those.
    if (auto* files = dialog.findChild<QFileSystemModel*>())
        files->setNameFilters({QStringLiteral("*")});
    if (!open)
        dialog.selectFile(choice.proposedName);
    ShowColumnsWhole(dialog);
    if (RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

} // namespace nimbrel
