#pragma once
// SIGTERM, SIGINT and SIGHUP (a kill, Ctrl+C, the end of the session) become
// an ordinary request on the user-interface thread, so the program ends as
// when its window is closed: the LED goes off and the board and the sound are
// closed. The handler itself only writes one byte into a pipe (the only thing
// a signal handler may safely do here); a socket notifier reads it in the
// event loop. A signal that arrives before the loop runs waits in the pipe.
//
// The handlers are installed once and stay until the process ends: a second
// Ctrl+C, or a signal that comes while the program is already taking itself
// down, adds nothing to the one orderly shutdown.
#include <QObject>

#include <functional>

class QSocketNotifier;

namespace nimbrel {

class TerminationSignals final : public QObject {
    Q_OBJECT
public:
    // Installs the handlers for the rest of the process, if not yet done.
    // The program calls this first thing, so that a signal in the first
    // moments of its start waits in the pipe like any other.
    static void InstallHandlers();

    // Installs the handlers if need be and reads the pipe: `onSignal` runs on
    // this object's thread with the signal's number, also for a signal that
    // arrived before this object existed. One object at a time: while one
    // lives, another does nothing. With none, signals wait in the pipe (or,
    // with the pipe full, are dropped: a request is already waiting).
    explicit TerminationSignals(std::function<void(int signal)> onSignal, QObject* parent = nullptr);
    ~TerminationSignals() override;

    static const int kSignals[3];

private:
    void Drain();

    std::function<void(int)> m_onSignal;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace nimbrel
