#include "app/BoardSelection.h"

#include "backends/board/BoardLibrary.h"
#include "backends/board/RuntimeLibrary.h"
#include "backends/board/phidget21/VendorBoardLibrary.h"
#include "backends/board/phidget22/Phidget22Api.h"
#include "backends/board/phidget22/Phidget22Board.h"
#include "backends/board/sim/BoardTrace.h"
#include "backends/board/sim/SimulatedBoard.h"
#include "backends/board/sim/VirtualBoardWindow.h"
#include "res/Texts.h"

#include <QApplication>

#include <climits>
#include <cstdio>
#include <optional>

namespace nimbrel {

namespace {

// The simulated board of the program; the panel's handle points at it, so it
// lives until the process ends.
std::unique_ptr<SimulatedBoard>& TheSimulatedBoard()
{
    static std::unique_ptr<SimulatedBoard> board;
    return board;
}

BoardSelection NoBoard(QString error = {})
{
    phidget::UseBackend(nullptr);
    BoardSelection s;
    s.ok = error.isEmpty();
    s.error = std::move(error);
    s.backendName = QStringLiteral("none");
    return s;
}

// A whole number from `low` to `high` from the environment; `fallback` when
// the variable is unset or empty, nothing when it holds anything else.
std::optional<int> NumberFromEnvironment(const char* name, int low, int high, int fallback)
{
    const QString value = qEnvironmentVariable(name);
    if (value.isEmpty())
        return fallback;
    bool ok = false;
    const int n = value.toInt(&ok);
    if (!ok || n < low || n > high)
        return std::nullopt;
    return n;
}

BoardSelection UsingVendorLibrary(const phidget::BoardBackend* backend, const QString& path)
{
    phidget::UseBackend(backend);
    std::fprintf(stderr, "%s\n", qPrintable(text::BoardLibraryInUse().arg(QString::fromLatin1(backend->name), path)));
    BoardSelection s;
    s.ok = true;
    s.backendName = QString::fromLatin1(backend->name);
    return s;
}

BoardSelection NoVendorLibrary(const QString& problem)
{
    std::fprintf(stderr, "%s\n", qPrintable(text::BoardLibraryNotUsed().arg(problem)));
    BoardSelection s = NoBoard();
    s.notice = problem;
    return s;
}

// The vendor settings of the environment, or the error that refuses them.
struct VendorSettings {
    phidget22::BoardOptions options; // the serial number pin holds for both libraries
    QString error;
};

VendorSettings ReadVendorSettings()
{
    VendorSettings v;
    const auto serial = NumberFromEnvironment("NIMBREL_BOARD_SERIAL", 1, INT_MAX, -1);
    const auto hubPort = NumberFromEnvironment("NIMBREL_PHIDGET22_HUB_PORT", 0, 7, -1);
    const auto trigger = NumberFromEnvironment("NIMBREL_PHIDGET22_CHANGE_TRIGGER", 0, 1000, 10);
    if (!serial)
        v.error = text::BadBoardSerial().arg(qEnvironmentVariable("NIMBREL_BOARD_SERIAL"));
    else if (!hubPort)
        v.error = text::BadHubPort().arg(qEnvironmentVariable("NIMBREL_PHIDGET22_HUB_PORT"));
    else if (!trigger)
        v.error = text::BadChangeTrigger().arg(qEnvironmentVariable("NIMBREL_PHIDGET22_CHANGE_TRIGGER"));
    else
        v.options = {*serial, *hubPort, *trigger};
    return v;
}

enum class VendorChoice { Either, Phidget22, Phidget21 };

// Either: phidget22 if its library can be used, else phidget21.
BoardSelection VendorBoard(VendorChoice choice)
{
    const VendorSettings settings = ReadVendorSettings();
    if (!settings.error.isEmpty())
        return NoBoard(settings.error);
    const bool onHub = settings.options.hubPort >= 0;
    if (choice == VendorChoice::Phidget21 && onHub)
        return NoBoard(text::HubPortWithoutPhidget22());

    // The search path is judged once, so a refusal is one line whichever
    // library was to be tried.
    const QString refusal = RuntimeLibrary::SearchPathRefusal(
        QString::fromLatin1(choice == VendorChoice::Phidget21 ? "libphidget21.so.0" : "libphidget22.so.0"));
    if (!refusal.isEmpty())
        return NoVendorLibrary(refusal);

    if (choice != VendorChoice::Phidget21) {
        if (const phidget::BoardBackend* backend = phidget22::Phidget22Backend(settings.options))
            return UsingVendorLibrary(backend, phidget22::Phidget22Api().path);
        const QString problem = phidget22::Phidget22Api().problem;
        if (choice == VendorChoice::Phidget22 || onHub) // a VINT hub is read through phidget22 alone
            return NoVendorLibrary(problem);
        std::fprintf(stderr, "%s\n", qPrintable(text::BoardLibraryFallback().arg(problem)));
    }
    const VendorBoardLibrary& library = VendorLibrary();
    if (!library.entries)
        return NoVendorLibrary(library.problem);
    return UsingVendorLibrary(VendorBackendPinnedTo(settings.options.serial), library.path);
}

BoardSelection SimulatedBoardChoice()
{
    const QString attached = qEnvironmentVariable("NIMBREL_SIM_ATTACHED");
    if (!attached.isEmpty() && attached != QLatin1String("0") && attached != QLatin1String("1"))
        return NoBoard(text::UnknownSimAttached().arg(attached));

    const QString traceFile = qEnvironmentVariable("NIMBREL_SIM_TRACE");
    std::unique_ptr<BoardTraceSource> trace;
    if (!traceFile.isEmpty()) {
        QString error;
        trace = OpenBoardTrace(traceFile, error, [](const QString& why) {
            std::fprintf(stderr, "%s\n", qPrintable(text::TraceStopped().arg(why)));
        });
        if (!trace)
            return NoBoard(error);
    }

    SimulatedBoard::Options options;
    options.attached = attached != QLatin1String("0");
    auto& board = TheSimulatedBoard();
    board = std::make_unique<SimulatedBoard>(options);
    board->SetTraceSource(std::move(trace));
    board->Install();

    BoardSelection s;
    s.ok = true;
    s.backendName = QStringLiteral("sim");
    // A window needs the widgets' application; without one the board runs
    // unseen. It is shown beside the monitor's window once that is on screen
    // (PlaceBesideMainWindow), so a window manager places the monitor first.
    if (traceFile.isEmpty() && qobject_cast<QApplication*>(QCoreApplication::instance()))
        s.boardWindow = std::make_unique<VirtualBoardWindow>(*board);
    return s;
}

} // namespace

BoardSelection SelectBoardBackend()
{
    const QString choice = qEnvironmentVariable("NIMBREL_BOARD");
    if (choice.isEmpty())
        return VendorBoard(VendorChoice::Either);
    if (choice == QLatin1String("phidget22"))
        return VendorBoard(VendorChoice::Phidget22);
    if (choice == QLatin1String("phidget21"))
        return VendorBoard(VendorChoice::Phidget21);
    if (choice == QLatin1String("sim"))
        return SimulatedBoardChoice();
    if (choice == QLatin1String("none"))
        return NoBoard();
    return NoBoard(text::UnknownBoardChoice().arg(choice));
}

} // namespace nimbrel
