#pragma once
// Every modal dialog of the program runs through here. The program runs it
// with the dialog's own event loop, so the panel's timers and the board's
// events go on while it is open; the scenario runner replaces the loop with
// its own, so that its script can act on the open dialog.
#include <QDialog>

#include <functional>

namespace nimbrel {

// Shows `dialog` application-modal and returns its result once it has ended
// (QDialog::Accepted or QDialog::Rejected).
int RunModal(QDialog& dialog);

// Test hook: replaces the modal loop; an empty function restores it.
void SetModalRunner(std::function<int(QDialog& dialog)> runner);

} // namespace nimbrel
