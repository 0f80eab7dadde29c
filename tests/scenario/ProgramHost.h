#pragma once
// Brings the program up and down inside the scenario runner through the
// program's own start-up and shutdown (CnimbrelApp), with the runner's virtual
// timers, recording sound device and a single-instance guard in the
// scenario's working directory.
#include "app/nimbrelApp.h"
#include "monitor/nimbrelView.h"

#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

namespace nimbrel::scenario {

class ProgramHost {
public:
    explicit ProgramHost(PanelServices services) : m_services(std::move(services)) {}
    ~ProgramHost();

    // Another instance holds the guard from now on, until the scenario ends.
    void HoldGuardElsewhere();

    // The command line's file for the next start-up (empty: none).
    void SetDocumentFile(const QString& path) { m_documentFile = path; }
    // Runs the start-up; false when it ended the program (its exit status is then set).
    bool Start();
    // Closes the main window as its close box does, and runs the shutdown.
    void End();
    // When the main window has been closed by some other way (the exit
    // command, a signal), runs the shutdown and returns true, once.
    bool FinishIfClosed();

    bool Running() const { return m_running; }
    int ExitStatus() const { return m_exitStatus; }
    CnimbrelView* Panel() const;
    QWidget* MainWindow() const;
    CnimbrelApp* App() const { return m_app.get(); }

    // The board's and the sound device's requests ("led on", "sound close")
    // made during the last start-up and during the last shutdown, in order.
    void NoteRequest(const QString& request);
    QStringList StartupRequests() const { return m_startup; }
    QStringList ShutdownRequests() const { return m_shutdown; }

private:
    void Finish();
    QString GuardPath() const;

    PanelServices m_services;
    QString m_documentFile;
    std::unique_ptr<CnimbrelApp> m_app;
    std::optional<InstanceGuard> m_otherInstance;
    bool m_running = false;
    int m_exitStatus = 0;
    enum class Phase { Other, Startup, Shutdown } m_phase = Phase::Other;
    QStringList m_startup;
    QStringList m_shutdown;
};

} // namespace nimbrel::scenario
