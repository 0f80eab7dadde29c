#pragma once
// The application object: refuses a second instance, builds the empty
// document, the main window and the panel, shows them, and at the end takes
// them down again and releases the single-instance guard.
//
// The program and the scenario runner go through the same start-up and
// shutdown; what differs is given in AppServices (the runner's virtual timers,
// recording sound device and a guard in its own folder).
#include "monitor/PanelServices.h"
#include "platform/InstanceGuard.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace nimbrel {

class CMainFrame;
class CnimbrelDoc;
class TerminationSignals;

struct AppServices {
    // The panel's timers and sound device; `preparePlatform` may fill them in.
    PanelServices panel;
    // The guard of this run. Unset: the guard named "nimbrel" for this user.
    std::function<InstanceGuard()> acquireGuard;
    // Runs once this instance is known to be the only one, before the
    // document: readies what the panel works with (the board's back end, the
    // sound device) and fills in `panel`. What it returns is kept until the
    // panel is gone. Unset: nothing to ready.
    std::function<std::shared_ptr<void>(PanelServices& panel)> preparePlatform;
    // The command line's file, opened as the document once the main window
    // is built. Empty: a new untitled document.
    QString documentFile;
};

class CnimbrelApp final : public QObject {
    Q_OBJECT
public:
    // Also turns SIGTERM, SIGINT and SIGHUP into a close of the main window,
    // for as long as this object lives; afterwards they are taken in and
    // change nothing.
    explicit CnimbrelApp(AppServices services);
    ~CnimbrelApp() override;

    // The start-up. False when the program is to end at once: another
    // instance runs, the document, the main window or the panel could not
    // be built, or the command line's file cannot be opened (the operator
    // has been told).
    bool InitInstance();
    // Releases the guard; the program's exit status: 0 after a run that
    // reached its message loop, 1 after a refused or failed start.
    int ExitInstance();
    // The whole program: InitInstance, the message loop until the main
    // window is closed, the shutdown, ExitInstance.
    int Run();

    // As the close box does; the message loop ends.
    void CloseMainWindow();
    // The main window was closed; nothing has been taken down yet.
    bool MainWindowClosed() const { return m_closed; }
    // The shutdown after the message loop: the main window and the panel are
    // destroyed (LED off, board closed, then the sound stopped and closed),
    // then the document and what preparePlatform made.
    void DestroyMainWindow();

    CMainFrame* MainFrame() const { return m_frame.get(); }
    CnimbrelDoc* Document() const { return m_document.get(); }
    // Null before InitInstance and after ExitInstance.
    const InstanceGuard* Guard() const { return m_pMutex.get(); }

signals:
    // The main window and the panel have been built and are about to be shown.
    void mainWindowCreated(CMainFrame* frame);
    void mainWindowClosed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override; // the panel's first paint

private:
    void OnTerminationSignal();
    // "alarm.wav" could not be opened: a box and a line on stderr say that
    // the alarm will be silent.
    void AnnounceSilentAlarm();

    AppServices m_services;
    // The single-instance guard (the lock that keeps a second start out),
    // held from the first step of the start to ExitInstance.
    std::unique_ptr<InstanceGuard> m_pMutex;
    std::shared_ptr<void> m_platform;
    std::unique_ptr<CnimbrelDoc> m_document;
    std::unique_ptr<CMainFrame> m_frame;
    std::unique_ptr<TerminationSignals> m_signals;
    bool m_running = false; // InitInstance succeeded
    bool m_closed = false;
};

} // namespace nimbrel
