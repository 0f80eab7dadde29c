#pragma once
// Chooses, once at start, which back end the board library's calls reach:
//
//   NIMBREL_BOARD unset     phidget22 when its library can be used, else
//   or empty                phidget21; never the simulated board.
//   NIMBREL_BOARD=phidget22 the vendor's current library, loaded at run time
//                            by its soname (libphidget22.so.0).
//   NIMBREL_BOARD=phidget21 the vendor's legacy library (libphidget21.so.0).
//                            Whichever is used is said in one line on stderr,
//                            with where the loader found it. When it is not
//                            installed, lacks a function, or LD_LIBRARY_PATH
//                            could reach the working directory, the program
//                            runs with no board and says why in one line.
//   NIMBREL_BOARD_SERIAL=N   either library: only the board with serial
//                            number N (else any board).
//   NIMBREL_PHIDGET22_HUB_PORT=P   phidget22: the sensor on port P (0-7) of a
//                            VINT hub, read as input P.
//   NIMBREL_PHIDGET22_CHANGE_TRIGGER=T   phidget22: the change (0-1000 scale)
//                            that makes a sensor event; 10, phidget21's, by
//                            default.
//   NIMBREL_BOARD=sim        the simulated board. With NIMBREL_SIM_TRACE=FILE it
//                            replays the file, headless; without it, it shows
//                            the virtual board window. NIMBREL_SIM_ATTACHED=0
//                            starts it detached.
//   NIMBREL_BOARD=none       no board.
//
// Any other value, a malformed number above, or a trace file that cannot be
// read, is not a regular file or holds a malformed line near its start, is an
// error: `ok` is false,
// `error` says what is wrong in words for the operator, and the back end is
// the one without a board, so a misspelt choice never runs on a board nobody
// asked for. A malformed line found later stops the replay with one line on
// stderr.
//
// Call it from main once the QApplication exists and before the panel opens
// the board, and keep the result alive until the panel is gone: it owns the
// virtual board window.
#include <QString>
#include <QWidget>

#include <memory>

namespace nimbrel {

struct BoardSelection {
    bool ok = false;
    QString error;       // empty when ok; else one or more lines to print or show at start
    QString backendName; // the back end in use: "phidget22", "phidget21", "sim" or "none"
    QString notice;      // why the vendor's library is not in use (already printed on stderr), else empty
    std::unique_ptr<QWidget> boardWindow; // the virtual board window (not yet shown) when there is one, else null
};

BoardSelection SelectBoardBackend();

} // namespace nimbrel
