#include "app/DesktopPlatform.h"

#include "app/BoardSelection.h"
#include "platform/OperatorMessages.h"
#include "backends/audio/SdlWaveAudioDevice.h"

#include <cstdio>

namespace nimbrel {

namespace {
struct DesktopPlatform {
    BoardSelection board;
    SdlWaveAudioDevice sound;
};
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
    return platform;
}

} // namespace nimbrel
