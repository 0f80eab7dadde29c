#include "app/BoardSelection.h"

#include "backends/board/BoardLibrary.h"
#include "backends/board/sim/BoardTrace.h"
#include "backends/board/sim/SimulatedBoard.h"
#include "backends/board/phidget21/VendorBoardLibrary.h"
#include "backends/board/sim/VirtualBoardWindow.h"
#include "res/Texts.h"

#include <QApplication>

#include <cstdio>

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

BoardSelection VendorBoard()
{
    const VendorBoardLibrary& library = VendorLibrary();
    if (!library.backend) {
        std::fprintf(stderr, "%s\n", qPrintable(text::BoardLibraryNotUsed().arg(library.problem)));
        BoardSelection s = NoBoard();
        s.notice = library.problem;
        return s;
    }
    phidget::UseBackend(library.backend);
    BoardSelection s;
    s.ok = true;
    s.backendName = QStringLiteral("phidget21");
    return s;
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
    if (choice.isEmpty() || choice == QLatin1String("phidget21"))
        return VendorBoard();
    if (choice == QLatin1String("sim"))
        return SimulatedBoardChoice();
    if (choice == QLatin1String("none"))
        return NoBoard();
    return NoBoard(text::UnknownBoardChoice().arg(choice));
}

} // namespace nimbrel
