// nimbrel: the monitor on the desktop.
//
// nimbrel [Qt's options] [--help | --version | FILE]: see CommandLine.h.
//
// Two hooks let tests and benchmarks run the real program with nobody at the
// screen (QT_QPA_PLATFORM=offscreen), and change nothing else:
//   NIMBREL_MESSAGES=stderr  every message box is written to stderr as
//                            "nimbrel: message: TEXT" and answered with OK at once;
//   NIMBREL_REPORT_PAINT=1   "nimbrel: first paint" is written to stderr once the
//                            panel has been painted for the first time;
//   NIMBREL_REPORT_PAINT=values  and besides, each paint that shows another value
//                            or connection than the last is told as
//                            "nimbrel: panel shows VALUE connect|disconnect".
#include "app/CommandLine.h"
#include "app/DesktopPlatform.h"
#include "app/MainFrm.h"
#include "app/ProgramGuard.h"
#include "app/nimbrelApp.h"
#include "monitor/nimbrelView.h"
#include "platform/OperatorMessages.h"
#include "platform/TerminationSignals.h"
#include "res/Texts.h"
#include "ward/WardLink.h"

#include <QApplication>
#include <QEvent>

#include <cstdio>
#include <functional>
#include <optional>

using namespace nimbrel;

namespace {

// Tells of the panel's first paint right after that paint has been done and,
// when asked, of what each paint is about to show.
class PaintReporter final : public QObject {
public:
    explicit PaintReporter(bool values) : m_values(values) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        if (m_values)
            ReportShown(*static_cast<const CnimbrelView*>(watched));
        if (!m_firstDone) {
            m_firstDone = true;
            if (!m_values)
                watched->removeEventFilter(this);
            QMetaObject::invokeMethod(
                this,
                [] {
                    std::fputs("nimbrel: first paint\n", stderr);
                    std::fflush(stderr);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    // The record the paint draws, read just before it draws it, on its thread.
    void ReportShown(const CnimbrelView& panel)
    {
        if (panel.m_nValue == m_value && panel.m_bAttached == m_attached)
            return;
        m_value = panel.m_nValue;
        m_attached = panel.m_bAttached;
        const QString connection = m_attached == 1 ? text::Connected() : text::Disconnected();
        std::fprintf(stderr, "nimbrel: panel shows %d %s\n", m_value, qPrintable(connection));
        std::fflush(stderr);
    }

    bool m_values;
    bool m_firstDone = false;
    std::int32_t m_value = -1, m_attached = -1;
};

// Runs `then` once, right after the first paint of the widget it watches:
// by then the window is on screen where the window manager put it.
class AfterFirstPaint final : public QObject {
public:
    explicit AfterFirstPaint(std::function<void()> then) : m_then(std::move(then)) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QMetaObject::invokeMethod(this, m_then, Qt::QueuedConnection);
        }
        return false;
    }

private:
    std::function<void()> m_then;
};

void NameTheProgram()
{
    QCoreApplication::setApplicationName(text::AppTitle());
    QCoreApplication::setApplicationVersion(QStringLiteral(NIMBREL_VERSION));
}

// --help and --version answered without a display, before Qt's windowing starts.
std::optional<int> AnswerWithoutWindow(int argc, char** argv)
{
    QCoreApplication core(argc, argv);
    NameTheProgram();
    return AnswerHelpOrVersion(QCoreApplication::arguments());
}

} // namespace

int main(int argc, char** argv)
{
    // Before anything else: a signal from here on waits for the message loop,
    // which ends the program in order; none puts the default action back.
    TerminationSignals::InstallHandlers();
    if (const auto answered = AnswerWithoutWindow(argc, argv))
        return *answered;

    QApplication qapp(argc, argv); // takes Qt's own options out of the arguments
    NameTheProgram();
    const CommandLine commandLine = ParseCommandLine(QApplication::arguments());
    if (commandLine.refused)
        return *commandLine.refused;

    if (qEnvironmentVariable("NIMBREL_MESSAGES") == QLatin1String("stderr")) {
        SetMessageSink([](const QString& message) {
            std::fprintf(stderr, "nimbrel: message: %s\n", qPrintable(message));
            std::fflush(stderr);
        });
    }

    AppServices services;
    services.acquireGuard = ProgramGuard();
    services.preparePlatform = &PrepareDesktopPlatform;
    services.documentFile = commandLine.documentFile;
    CnimbrelApp app(std::move(services));

    PaintReporter reporter(qEnvironmentVariable("NIMBREL_REPORT_PAINT") == QLatin1String("values"));
    if (qEnvironmentVariableIsSet("NIMBREL_REPORT_PAINT")) {
        QObject::connect(&app, &CnimbrelApp::mainWindowCreated, &reporter,
                         [&reporter](CMainFrame* frame) { frame->Panel()->installEventFilter(&reporter); });
    }
    // The virtual board goes beside the monitor once the monitor is on screen.
    CMainFrame* shownFrame = nullptr;
    AfterFirstPaint placer([&shownFrame] {
        if (shownFrame)
            PlaceBesideMainWindow(*shownFrame);
    });
    QObject::connect(&app, &CnimbrelApp::mainWindowCreated, &placer, [&placer, &shownFrame](CMainFrame* frame) {
        shownFrame = frame;
        frame->installEventFilter(&placer);
    });
    QObject::connect(&app, &CnimbrelApp::mainWindowClosed, &placer, [&shownFrame] { shownFrame = nullptr; });
    // The ward link, when ward.conf exists: made once the panel is, gone
    // (with its goodbye to the broker) as soon as the main window closes.
    std::unique_ptr<ward::WardLink> wardLink;
    QObject::connect(&app, &CnimbrelApp::mainWindowCreated, &app,
                     [&wardLink](CMainFrame* frame) { wardLink = ward::WardLink::Start(*frame->Panel()); });
    QObject::connect(&app, &CnimbrelApp::mainWindowClosed, &app, [&wardLink] { wardLink.reset(); });
    return app.Run();
}
