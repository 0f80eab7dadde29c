#include "app/DesktopPlatform.h"

#include "app/BoardSelection.h"
#include "backends/audio/SdlWaveAudioDevice.h"
#include "platform/OperatorMessages.h"
#include "platform/WindowPlacement.h"

#include <QPointer>

#include <cstdio>

namespace nimbrel {

namespace {
struct DesktopPlatform {
    BoardSelection board;
    SdlWaveAudioDevice sound;
};

// The virtual board's window of this run; null once it is gone with the platform.
QPointer<QWidget> g_boardWindow;
} // namespace

std::shared_ptr<void> PrepareDesktopPlatform(PanelServices& panel)
{
    auto platform = std::make_shared<DesktopPlatform>();
    platform->board = SelectBoardBackend();
    if (!platform->board.ok) {
        // A misspelt choice runs with no board; the operator is told why the
        // panel shows "disconnect".
        std::fprintf(stderr, "nimbrel: %s\n", qPrintable(platform->board.error));
        ShowOperatorMessage(platform->board.error);
    }
    panel.sound = &platform->sound;
    g_boardWindow = platform->board.boardWindow.get();
    return platform;
}

void PlaceBesideMainWindow(QWidget& mainWindow)
{
    if (!g_boardWindow || g_boardWindow->isVisible())
        return;
    g_boardWindow->adjustSize();
    PlaceBeside(*g_boardWindow, mainWindow);
    g_boardWindow->show();
}

} // namespace nimbrel
