#pragma once
// Every modal dialog of the program runs through here. The program runs it
// with the dialog's own event loop, so the panel's timers and the board's
// events go on while it is open; the scenario runner replaces the loop with
// its own, so that its script can act on the open dialog.
#include <QDialog>

#include <functional>

namespace nimbrel {

// A dialog on a window is modal to that window (and the windows it sits on)
// only: the virtual board, a window of its own, keeps taking input while a
// dialog is open over the monitor, as a real board goes on sending. A dialog
// on no window is modal to the whole program.
void MakeModal(QDialog& dialog);

// Shows `dialog` modal (MakeModal) and returns its result once it has ended
// (QDialog::Accepted or QDialog::Rejected).
int RunModal(QDialog& dialog);

// Test hook: replaces the modal loop; an empty function restores it.
void SetModalRunner(std::function<int(QDialog& dialog)> runner);

} // namespace nimbrel
