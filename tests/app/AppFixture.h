#pragma once
// The program's own start-up on virtual time, with the scripted board and a
// recording sound device, in a fresh working directory with its own guard.
#include "app/MainFrm.h"
#include "app/nimbrelApp.h"
#include "platform/OperatorMessages.h"
#include "support/RecordingSoundDevice.h"
#include "support/ScriptedBoard.h"
#include "support/VirtualTime.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace nimbrel::testing {

class AppFixture {
public:
    AppFixture() : m_sound([this] { return clock.NowMs(); }, 5000)
    {
        m_previousDir = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
        ScriptedBoard::Instance().Reset();
        phidget::UseBackend(&ScriptedBoard::Instance().Backend());
        SetMessageSink([this](const QString& text) { messages << text; });
    }
    ~AppFixture()
    {
        app.reset();
        SetMessageSink({});
        ScriptedBoard::Instance().Reset();
        QDir::setCurrent(m_previousDir);
    }

    // The guard is the program's own kind, on a file of this fixture's folder
    // unless `guard` says otherwise.
    bool Start(std::function<InstanceGuard()> guard = {})
    {
        AppServices services;
        services.panel.makeTimers = clock.Factory();
        services.panel.sound = &m_sound;
        const QString path = GuardPath();
        services.acquireGuard = guard ? std::move(guard) : [path] { return InstanceGuard::AcquireFile(path); };
        app = std::make_unique<CnimbrelApp>(std::move(services));
        return app->InitInstance();
    }
    void WriteSettings(const QByteArray& bytes)
    {
        QFile f(m_dir.filePath(QStringLiteral("nimbrel.dat")));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
    }
    CMainFrame& Frame() const { return *app->MainFrame(); }
    CnimbrelView& Panel() const { return *app->MainFrame()->Panel(); }
    QString GuardPath() const { return m_dir.filePath(QStringLiteral("nimbrel.lock")); }
    QString Dir() const { return m_dir.path(); }

    VirtualClock clock;
    std::unique_ptr<CnimbrelApp> app;
    QStringList messages;

private:
    QTemporaryDir m_dir;
    QString m_previousDir;
    RecordingSoundDevice m_sound;
};

} // namespace nimbrel::testing
