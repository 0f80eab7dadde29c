#pragma once
// What the desktop program works with besides its windows: the board's back
// end chosen by NIMBREL_BOARD (see app/BoardSelection.h) and the SDL2
// sound device. Made once the single-instance check has passed, so a refused
// second start neither shows the virtual board nor touches the audio.
#include "monitor/PanelServices.h"

#include <QWidget>

#include <memory>

namespace nimbrel {

// Fills in the panel's sound device; the result owns the board's window and
// the sound device and must outlive the panel.
std::shared_ptr<void> PrepareDesktopPlatform(PanelServices& panel);

// Shows the virtual board, when there is one, beside the main window, never
// over it; where the screen has room for both only so, the main window moves.
void PlaceBesideMainWindow(QWidget& mainWindow);

} // namespace nimbrel
