#include "ProgramHost.h"

#include "app/MainFrm.h"

#include <QApplication>
#include <QDialog>
#include <QDir>

namespace nimbrel::scenario {

ProgramHost::~ProgramHost()
{
    if (m_running)
        End();
}

QString ProgramHost::GuardPath() const { return QDir::current().filePath(QStringLiteral("nimbrel.lock")); }

void ProgramHost::HoldGuardElsewhere() { m_otherInstance = InstanceGuard::AcquireFile(GuardPath()); }

bool ProgramHost::Start()
{
    AppServices services;
    services.panel = m_services;
    services.documentFile = m_documentFile;
    const QString guardPath = GuardPath();
    services.acquireGuard = [guardPath] { return InstanceGuard::AcquireFile(guardPath); };
    m_app = std::make_unique<CnimbrelApp>(std::move(services));
    m_startup.clear();
    m_phase = Phase::Startup;
    const bool started = m_app->InitInstance();
    m_phase = Phase::Other;
    if (!started) {
        m_app->DestroyMainWindow();
        m_exitStatus = m_app->ExitInstance();
        return false;
    }
    m_running = true;
    return true;
}

void ProgramHost::NoteRequest(const QString& request)
{
    if (m_phase == Phase::Startup)
        m_startup << request;
    else if (m_phase == Phase::Shutdown)
        m_shutdown << request;
}

void ProgramHost::End()
{
    if (!m_running)
        return;
    m_app->CloseMainWindow();
    Finish();
}

bool ProgramHost::FinishIfClosed()
{
    if (!m_running || !m_app->MainWindowClosed())
        return false;
    // A dialog still on screen is being run by the lines of the file from
    // inside its caller, which is on the stack: the program's loop would end
    // only once that caller has returned, and so does the runner.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QDialog*>(w) && w->isVisible())
            return false;
    }
    Finish();
    return true;
}

void ProgramHost::Finish()
{
    // The message loop would end here; the shutdown follows it.
    m_shutdown.clear();
    m_phase = Phase::Shutdown;
    m_app->DestroyMainWindow();
    m_phase = Phase::Other;
    m_exitStatus = m_app->ExitInstance();
    m_running = false;
}

CnimbrelView* ProgramHost::Panel() const
{
    return m_running && m_app->MainFrame() ? m_app->MainFrame()->Panel() : nullptr;
}

QWidget* ProgramHost::MainWindow() const { return m_running ? m_app->MainFrame() : nullptr; }

} // namespace nimbrel::scenario
