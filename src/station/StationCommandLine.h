#pragma once
// The station's command line: Qt's own options (-platform, -display, ...),
// which the QApplication takes for itself, --help and --version, and
// --passwd FILE NAME, which sets a nurse's password for the ward's page from
// standard input, and --fullscreen for a kiosk without a window manager.
// Nothing else: the station's settings are in station.conf.
#include <QStringList>

#include <optional>

namespace nimbrel::station {

// Before the QApplication exists, so that a service manager or an installer
// can ask without a display: --help and --version answered on stdout (status
// 0), --passwd done (0, or 1 when the file cannot be written), a long option
// the station does not know refused on stderr (status 2).
// Nothing when the start goes on.
std::optional<int> AnswerBeforeStart(const QStringList& arguments);

// What the line asks of the start, once the QApplication has taken its options.
struct StartAsked {
    bool fullScreen = false;    // --fullscreen
    std::optional<int> refused; // status 2, the reason on stderr, for anything else left
};
StartAsked ReadLeftOver(const QStringList& arguments);

} // namespace nimbrel::station
