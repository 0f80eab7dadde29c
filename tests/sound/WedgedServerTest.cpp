// A real sound server (PulseAudio, started here in a folder of its own) that
// takes connections and answers none, as a server whose process is stopped
// (SIGSTOP) does: the open of "alarm.wav" gives up within its bound and
// counts as no sound, and once the server runs again so does the sound.
#include "CountingSound.h"

#include "backends/audio/BoundedOutputOpen.h"
#include "backends/audio/SdlWaveAudioDevice.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <memory>
#include <mutex>
#include <sys/wait.h>
#include <thread>

using namespace nimbrel;
using namespace nimbrel::sound_test;

namespace {

constexpr int kServerStartBoundMs = 15000;
// Well past the open's own bound: an open still waiting then never returns.
constexpr int kOpenWatchdogMs = 20000;

struct OpenResult {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::uint32_t id = 0;
};

} // namespace

class WedgedServerTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_runtime;
    QTemporaryDir m_work;
    QProcess m_server;
    SdlWaveAudioDevice m_device;

    QString Socket() const { return m_runtime.filePath(QStringLiteral("native")); }

    // Opens alarm.wav on a thread of the test, so that an open that never
    // returns fails the test instead of hanging it. The time it took, or -1.
    qint64 TimedOpen(std::uint32_t& id)
    {
        auto result = std::make_shared<OpenResult>();
        QElapsedTimer clock;
        clock.start();
        std::thread([this, result] {
            const std::uint32_t opened = m_device.Open(QStringLiteral("alarm.wav"));
            std::lock_guard<std::mutex> lock(result->mutex);
            result->id = opened;
            result->finished = true;
            result->done.notify_one();
        }).detach();
        std::unique_lock<std::mutex> lock(result->mutex);
        if (!result->done.wait_for(lock, std::chrono::milliseconds(kOpenWatchdogMs), [&] { return result->finished; }))
            return -1;
        id = result->id;
        return clock.elapsed();
    }

    void SignalServer(int signal) { ::kill(static_cast<pid_t>(m_server.processId()), signal); }

private slots:
    void initTestCase()
    {
        const QString pulseaudio = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        QVERIFY2(!pulseaudio.isEmpty(), "pulseaudio is not installed (scripts/setup.sh installs it)");
        // The client neither looks for another server nor starts one.
        QFile client(m_runtime.filePath(QStringLiteral("client.conf")));
        QVERIFY(client.open(QIODevice::WriteOnly));
        client.write("autospawn = no\n");
        client.close();
        qputenv("PULSE_CLIENTCONFIG", QFile::encodeName(client.fileName()));
        qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(Socket()));
        qputenv("SDL_AUDIODRIVER", "pulseaudio");

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_runtime.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_runtime.path());
        m_server.setProcessEnvironment(env);
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.start(pulseaudio,
                       {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                        QStringLiteral("--use-pid-file=no"), QStringLiteral("--disable-shm=yes"),
                        QStringLiteral("--log-level=error"), QStringLiteral("-L"), QStringLiteral("module-null-sink"),
                        QStringLiteral("-L"),
                        QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=%1").arg(Socket())});
        QVERIFY(m_server.waitForStarted(kServerStartBoundMs));
        QElapsedTimer bound;
        bound.start();
        while (!QFileInfo::exists(Socket()) && bound.elapsed() < kServerStartBoundMs &&
               m_server.state() == QProcess::Running)
            QThread::msleep(20);
        QVERIFY2(QFileInfo::exists(Socket()), "the sound server did not start");

        QDir::setCurrent(m_work.path());
        WriteFile(QStringLiteral("alarm.wav"), CountingSound(500));
    }

    void cleanupTestCase()
    {
        if (m_server.state() == QProcess::Running) {
            SignalServer(SIGCONT);
            m_server.terminate();
            if (!m_server.waitForFinished(5000))
                m_server.kill();
        }
    }

    void runningServerPlays()
    {
        std::uint32_t id = 0;
        const qint64 ms = TimedOpen(id);
        QVERIFY2(ms >= 0, "the open did not return");
        QVERIFY2(id != 0, "the running server gave no output");
        qInfo("open on the running server: %lld ms", ms);
        m_device.Close(id);
    }

    void stoppedServerCountsAsNoSound()
    {
        SignalServer(SIGSTOP);
        std::uint32_t id = 0;
        const qint64 ms = TimedOpen(id);
        QVERIFY2(ms >= 0, "the open waits on the stopped server");
        QCOMPARE(id, 0u);
        qInfo("open on the stopped server gave up after %lld ms (bound %lld ms)", ms,
              static_cast<long long>(kOutputOpenBound.count()));
        // While SDL still waits inside that open, a new one fails at once.
        QVERIFY(OutputOpenStillRunning());
        QVERIFY(TimedOpen(id) < 100);
        QCOMPARE(id, 0u);

        // The server goes on: the open given up on ends and closes what it got.
        SignalServer(SIGCONT);
        QTRY_VERIFY_WITH_TIMEOUT(!OutputOpenStillRunning(), kOpenWatchdogMs);
        QVERIFY(TimedOpen(id) >= 0);
        QVERIFY2(id != 0, "no sound after the server came back");
        m_device.Close(id);
    }
};

QTEST_GUILESS_MAIN(WedgedServerTest)
#include "WedgedServerTest.moc"
