/*
 * Derives a dialog's modality from its parent, then runs it through the installed runner or, with
 * none set, its own loop.
 */
#include "platform/ModalDialog.h"

namespace nimbrel {
namespace {
std::function<int(QDialog&)> g_runner;
} // namespace

void SetModalRunner(std::function<int(QDialog&)> runner) { g_runner = std::move(runner); }

void MakeModal(QDialog& dialog)
{
    dialog.setWindowModality(dialog.parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
}

int RunModal(QDialog& dialog)
{
    // Set before the branch, so a replacement runner gets the same modality.
    MakeModal(dialog);
    if (g_runner)
        return g_runner(dialog);
    return dialog.exec();
}

} // namespace nimbrel
