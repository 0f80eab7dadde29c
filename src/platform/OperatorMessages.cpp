#include "platform/OperatorMessages.h"

#include "res/Texts.h"

#include <QFileDialog>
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
    box.exec();
}

std::optional<QString> ChooseFile(const FileChoice& choice, QWidget* parent)
{
    if (g_chooser)
        return g_chooser(choice);
    QString path;
    if (choice.kind == FileChoice::Kind::Open)
        path = QFileDialog::getOpenFileName(parent, text::OpenTitle(), QString(), text::AllFilesFilter());
    else
        path = QFileDialog::getSaveFileName(parent, text::SaveAsTitle(), choice.proposedName,
                                            text::AllFilesFilter());
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

} // namespace nimbrel
