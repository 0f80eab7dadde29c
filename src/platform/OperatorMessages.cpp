#include "platform/OperatorMessages.h"

#include "platform/ModalDialog.h"
#include "res/Texts.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QMessageBox>

namespace nimbrel {
namespace {
std::function<void(const QString&)> g_sink;
std::function<std::optional<QString>(const FileChoice&)> g_chooser;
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
    if (RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

} // namespace nimbrel
