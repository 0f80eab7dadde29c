#pragma once
// SIGTERM, SIGINT and SIGHUP (a kill, Ctrl+C, the end of the session) become
// an ordinary request on the user-interface thread, so the program ends as
// when its window is closed: the LED goes off and the board and the sound are
// closed. The handler itself only writes one byte into a pipe (the only thing
// a signal handler may safely do here); a socket notifier reads it in the
// event loop. A signal that arrives before the loop runs waits in the pipe.
#include <QObject>

#include <functional>

class QSocketNotifier;

namespace nimbrel {

class TerminationSignals final : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; `onSignal` runs on this object's thread with the
    // signal's number. One object at a time: while one lives, another does
    // nothing. The destructor puts back the handlers that were there before.
    explicit TerminationSignals(std::function<void(int signal)> onSignal, QObject* parent = nullptr);
    ~TerminationSignals() override;

    static const int kSignals[3];

private:
    void Drain();

    std::function<void(int)> m_onSignal;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace nimbrel
