#include "platform/ModalDialog.h"

namespace nimbrel {
namespace {
std::function<int(QDialog&)> g_runner;
} // namespace

void SetModalRunner(std::function<int(QDialog&)> runner) { g_runner = std::move(runner); }

int RunModal(QDialog& dialog)
{
    dialog.setWindowModality(Qt::ApplicationModal);
    if (g_runner)
        return g_runner(dialog);
    return dialog.exec();
}

} // namespace nimbrel
