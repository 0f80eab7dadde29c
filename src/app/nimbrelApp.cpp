#include "app/nimbrelApp.h"

#include "app/DocumentCommands.h"
#include "app/MainFrm.h"
#include "app/nimbrelDoc.h"
#include "platform/OperatorMessages.h"
#include "platform/TerminationSignals.h"
#include "res/Texts.h"

#include <QApplication>
#include <QEvent>

#include <cstdio>

namespace nimbrel {

CnimbrelApp::CnimbrelApp(AppServices services) : m_services(std::move(services))
{
    m_signals = std::make_unique<TerminationSignals>([this](int) { OnTerminationSignal(); });
}

CnimbrelApp::~CnimbrelApp()
{
    DestroyMainWindow();
    m_signals.reset();
}

bool CnimbrelApp::InitInstance()
{
    // First of all, before the settings, the board or the sound are touched.
    m_pMutex = std::make_unique<InstanceGuard>(m_services.acquireGuard ? m_services.acquireGuard()
                                                                       : InstanceGuard::Acquire(text::AppTitle()));
    switch (m_pMutex->GetState()) {
    case InstanceGuard::State::First:
        break;
    case InstanceGuard::State::AlreadyRunning:
        ShowOperatorMessage(text::AlreadyRunning());
        return false;
    case InstanceGuard::State::Unavailable:
        // A monitor that would not start for want of a lock file would leave
        // the drip unwatched; two instances are the lesser harm, and only
        // someone who starts a second one on purpose gets them.
        std::fprintf(stderr, "%s\n", qPrintable(text::GuardUnavailable().arg(m_pMutex->Path(), m_pMutex->Problem())));
        break;
    }

    if (m_services.preparePlatform)
        m_platform = m_services.preparePlatform(m_services.panel);

    // The new-document command: the document, the main window and, inside it,
    // the panel, whose construction reads the settings and opens the board
    // and the sound.
    m_document = std::make_unique<CnimbrelDoc>();
    try {
        m_frame = std::make_unique<CMainFrame>(*m_document, m_services.panel);
    } catch (const SettingsReadError&) {
        m_document.reset();
        ShowOperatorMessage(text::FailedToCreateDocument());
        return false;
    }
    connect(m_frame.get(), &CMainFrame::closed, this, [this] {
        m_closed = true;
        emit mainWindowClosed();
    });
    // The command line: a new document, or the file it names.
    m_document->OnNewDocument();
    if (!m_services.documentFile.isEmpty() && !OpenDocumentFile(*m_frame, m_services.documentFile)) {
        DestroyMainWindow();
        return false;
    }
    emit mainWindowCreated(m_frame.get());

    m_frame->show();
    m_running = true;
    // An alarm that would be raised without its sound is said once the
    // operator can see the window: after the panel's first paint, when the
    // window manager has placed the window the box is centred over.
    if (m_frame->Panel()->m_bSoundReady != 1)
        m_frame->Panel()->installEventFilter(this);
    return true;
}

bool CnimbrelApp::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint && m_frame && watched == m_frame->Panel()) {
        watched->removeEventFilter(this);
        QMetaObject::invokeMethod(this, &CnimbrelApp::AnnounceSilentAlarm, Qt::QueuedConnection);
    }
    return false;
}

void CnimbrelApp::AnnounceSilentAlarm()
{
    if (!m_frame || m_closed)
        return;
    std::fprintf(stderr, "nimbrel: %s\n", qPrintable(text::AlarmSoundUnavailable()));
    std::fflush(stderr);
    ShowOperatorMessage(text::AlarmSoundUnavailable(), m_frame.get());
}

int CnimbrelApp::ExitInstance()
{
    m_pMutex.reset(); // closes the lock file: the next start may run
    return m_running ? 0 : 1;
}

int CnimbrelApp::Run()
{
    // exit() rather than quit(): the loop ends whatever other windows (the
    // virtual board, a dialog) are still open; they go with the shutdown.
    connect(this, &CnimbrelApp::mainWindowClosed, qApp, [] { QCoreApplication::exit(0); });
    if (InitInstance() && !m_closed)
        QApplication::exec();
    DestroyMainWindow();
    return ExitInstance();
}

void CnimbrelApp::CloseMainWindow()
{
    if (m_frame && !m_closed)
        m_frame->close();
}

void CnimbrelApp::DestroyMainWindow()
{
    m_frame.reset();
    m_document.reset();
    m_platform.reset();
}

void CnimbrelApp::OnTerminationSignal()
{
    // A dialog open over the main window is ended first, as the operator
    // would; then the window closes as by its close box. Before the main
    // window exists, only a message box of the start can be open.
    if (QWidget* modal = QApplication::activeModalWidget())
        modal->close();
    CloseMainWindow();
}

} // namespace nimbrel
