#include "app/BoardSelection.h"

#include "backends/board/BoardLibrary.h"
#include "backends/board/sim/BoardTrace.h"
#include "backends/board/sim/SimulatedBoard.h"
#include "backends/board/RuntimeLibrary.h"
#include "backends/board/phidget21/VendorBoardLibrary.h"
#include "backends/board/phidget22/Phidget22Api.h"
#include "backends/board/phidget22/Phidget22Board.h"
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

// phidget22 when `want22` is 1, phidget21 when 0, and when -1 phidget22 if
// its library can be used, else phidget21.
BoardSelection VendorBoard(int want22)
{
    const QString serialText = qEnvironmentVariable("NIMBREL_BOARD_SERIAL");
    const std::optional<int> serial = NumberFromEnvironment("NIMBREL_BOARD_SERIAL", 1, INT_MAX, -1);
    if (!serial)
        return NoBoard(text::BadBoardSerial().arg(serialText));
    const std::optional<int> hubPort = NumberFromEnvironment("NIMBREL_PHIDGET22_HUB_PORT", 0, 7, -1);
    if (!hubPort)
        return NoBoard(text::BadHubPort().arg(qEnvironmentVariable("NIMBREL_PHIDGET22_HUB_PORT")));
    const std::optional<int> trigger = NumberFromEnvironment("NIMBREL_PHIDGET22_CHANGE_TRIGGER", 0, 1000, 10);
    if (!trigger)
        return NoBoard(text::BadChangeTrigger().arg(qEnvironmentVariable("NIMBREL_PHIDGET22_CHANGE_TRIGGER")));
    if (want22 == 0 && *hubPort >= 0)
        return NoBoard(text::HubPortWithoutPhidget22());

    // The search path is judged once, so a refusal is one line whichever
    // library was to be tried.
    const QString refusal =
        RuntimeLibrary::SearchPathRefusal(QString::fromLatin1(want22 == 0 ? "libphidget21.so.0" : "libphidget22.so.0"));
    if (!refusal.isEmpty())
        return NoVendorLibrary(refusal);

    if (want22 != 0) {
        const phidget22::BoardOptions options{*serial, *hubPort, *trigger};
        if (const phidget::BoardBackend* backend = phidget22::Phidget22Backend(options))
            return UsingVendorLibrary(backend, phidget22::Phidget22Api().path);
        // A VINT hub is read through phidget22 alone.
        if (want22 == 1 || *hubPort >= 0)
            return NoVendorLibrary(phidget22::Phidget22Api().problem);
        std::fprintf(stderr, "%s\n", qPrintable(text::BoardLibraryFallback().arg(phidget22::Phidget22Api().problem)));
    }
    const VendorBoardLibrary& library = VendorLibrary();
    if (!library.entries)
        return NoVendorLibrary(library.problem);
    return UsingVendorLibrary(VendorBackendPinnedTo(*serial), library.path);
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
    // A window needs the widgets' application; without one the board runs unseen.
    if (traceFile.isEmpty() && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        s.boardWindow = std::make_unique<VirtualBoardWindow>(*board);
        s.boardWindow->show();
    }
    return s;
}

} // namespace

BoardSelection SelectBoardBackend()
{
    const QString choice = qEnvironmentVariable("NIMBREL_BOARD");
    if (choice.isEmpty())
        return VendorBoard(-1);
    if (choice == QLatin1String("phidget22"))
        return VendorBoard(1);
    if (choice == QLatin1String("phidget21"))
        return VendorBoard(0);
    if (choice == QLatin1String("sim"))
        return SimulatedBoardChoice();
    if (choice == QLatin1String("none"))
        return NoBoard();
    return NoBoard(text::UnknownBoardChoice().arg(choice));
}

} // namespace nimbrel
