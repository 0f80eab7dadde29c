// The program run as real processes (its test build, nimbrel-test-program,
// whose guard is in this test's folder), headless and without a board: a second
// start is refused while the first runs, the guard is free again after an
// orderly end and after kill -9, each termination signal ends the program
// normally (also many at once, and one that comes early in the start), a
// short settings file ends the start, and the command line is answered as a
// command-line tool's is.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <ctime>
#include <memory>
#include <sys/wait.h>

namespace {

// Bounds, not waits: each is left as soon as the program has answered.
constexpr int kStartBoundMs = 30000;
constexpr int kEndBoundMs = 30000;

const QByteArray kShortSettings = QByteArray::fromHex("0200000080020000010000000200000000");

} // namespace

class ProgramProcessTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_runtime; // the guard's folder, this test's alone

    std::unique_ptr<QProcess> Launch(const QString& workDir, const QStringList& arguments = {},
                                     const QStringList& environment = {})
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path()); // for Qt; the guard ignores it
        env.insert(QStringLiteral("NIMBREL_TEST_GUARD_DIR"), m_runtime.path());
        env.insert(QStringLiteral("NIMBREL_BOARD"), QStringLiteral("none"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
        env.insert(QStringLiteral("NIMBREL_MESSAGES"), QStringLiteral("stderr"));
        env.insert(QStringLiteral("NIMBREL_REPORT_PAINT"), QStringLiteral("1"));
        for (const QString& setting : environment) {
            const qsizetype eq = setting.indexOf(QLatin1Char('='));
            if (eq < 0)
                env.remove(setting);
            else
                env.insert(setting.left(eq), setting.mid(eq + 1));
        }
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(workDir);
        p->setProcessChannelMode(QProcess::SeparateChannels);
        p->setReadChannel(QProcess::StandardError); // the program's reports come on stderr
        p->start(QStringLiteral(NIMBREL_PROGRAM), arguments);
        return p;
    }

    // True once the program has painted its panel.
    static bool WaitForFirstPaint(QProcess& p, QByteArray& err)
    {
        QElapsedTimer bound;
        bound.start();
        while (!err.contains("nimbrel: first paint") && bound.elapsed() < kStartBoundMs) {
            if (p.state() == QProcess::NotRunning)
                return false;
            p.waitForReadyRead(100);
            err += p.readAllStandardError();
        }
        return err.contains("nimbrel: first paint");
    }

    static void Signal(QProcess& p, int signal) { ::kill(static_cast<pid_t>(p.processId()), signal); }

    static void SleepMs(int ms, long extraUs = 0)
    {
        const struct timespec pause {
            ms / 1000, (ms % 1000) * 1000000L + extraUs * 1000
        };
        ::nanosleep(&pause, nullptr);
    }

    // Whether the process catches `sig` now, read from the kernel's own mask.
    // Until the loader has run the program's first line nothing can catch a
    // signal (under a sanitizer that takes longer than the shortest delays),
    // so an "early" signal is one sent once the handler exists, not before.
    static bool Catches(const QProcess& p, int sig)
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(p.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("SigCgt:"))
                return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (sig - 1)) & 1U;
        }
        return false;
    }

    // True once the child has ended; it is left for QProcess to reap.
    static bool HasEnded(pid_t pid)
    {
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
    }

    // Sends `signal`; the exit code of a normal end, or -1 when the program
    // did not end or the signal killed it.
    static int EndWith(QProcess& p, int signal)
    {
        Signal(p, signal);
        if (!p.waitForFinished(kEndBoundMs) || p.exitStatus() != QProcess::NormalExit)
            return -1;
        return p.exitCode();
    }

private slots:
    void secondStartRefusedWhileFirstRuns()
    {
        QTemporaryDir firstDir, secondDir;
        auto first = Launch(firstDir.path());
        QByteArray firstErr;
        QVERIFY2(WaitForFirstPaint(*first, firstErr), firstErr.constData());

        // The second finds the guard held before it reads its (short) settings file.
        QFile settings(secondDir.filePath(QStringLiteral("nimbrel.dat")));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write(kShortSettings);
        settings.close();
        auto second = Launch(secondDir.path());
        QVERIFY(second->waitForFinished(kEndBoundMs));
        const QByteArray secondErr = second->readAllStandardError();
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 1);
        QVERIFY2(secondErr.contains("nimbrel: message: 二重起動です"), secondErr.constData());
        QVERIFY(!secondErr.contains("first paint"));
        QVERIFY(!secondErr.contains("Failed to create empty document."));
        QVERIFY(settings.open(QIODevice::ReadOnly));
        QCOMPARE(settings.readAll(), kShortSettings);

        // The first was not disturbed, and ends in order on SIGTERM.
        QCOMPARE(first->state(), QProcess::Running);
        QCOMPARE(EndWith(*first, SIGTERM), 0);
    }

    void guardFreeAfterKill9()
    {
        QTemporaryDir dir;
        auto killed = Launch(dir.path());
        QByteArray err;
        QVERIFY2(WaitForFirstPaint(*killed, err), err.constData());
        Signal(*killed, SIGKILL);
        QVERIFY(killed->waitForFinished(kEndBoundMs));
        QCOMPARE(killed->exitStatus(), QProcess::CrashExit);

        auto next = Launch(dir.path());
        QByteArray nextErr;
        QVERIFY2(WaitForFirstPaint(*next, nextErr), nextErr.constData());
        QCOMPARE(EndWith(*next, SIGTERM), 0);
    }

    void signalsEndNormally_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void signalsEndNormally()
    {
        QFETCH(int, signal);
        QTemporaryDir dir;
        auto p = Launch(dir.path());
        QByteArray err;
        QVERIFY2(WaitForFirstPaint(*p, err), err.constData());
        QCOMPARE(EndWith(*p, signal), 0); // the handler ran: the signal did not kill it
    }

    // Signals in quick succession (Ctrl+C twice, a kill repeated until the
    // program has ended) give one orderly end with status 0.
    void burstOfSignalsEndsOnce_data()
    {
        QTest::addColumn<QList<int>>("sent");
        QTest::addColumn<bool>("untilEnded"); // the last signal is repeated until the program has ended
        QTest::newRow("Ctrl+C twice") << QList<int>{SIGINT, SIGINT} << false;
        QTest::newRow("TERM, INT, HUP back to back") << QList<int>{SIGTERM, SIGINT, SIGHUP} << false;
        QTest::newRow("TERM until the end") << QList<int>{SIGTERM} << true;
        QTest::newRow("INT, then HUP until the end") << QList<int>{SIGINT, SIGHUP} << true;
    }
    void burstOfSignalsEndsOnce()
    {
        QFETCH(QList<int>, sent);
        QFETCH(bool, untilEnded);
        QTemporaryDir dir;
        auto p = Launch(dir.path());
        QByteArray err;
        QVERIFY2(WaitForFirstPaint(*p, err), err.constData());
        // No event is handled meanwhile and the end is looked at without
        // reaping, so the pid cannot pass to another process.
        const auto pid = static_cast<pid_t>(p->processId());
        for (int signal : sent)
            ::kill(pid, signal);
        for (int i = 0; untilEnded && i < kEndBoundMs * 10 && !HasEnded(pid); ++i) {
            ::kill(pid, sent.constLast());
            SleepMs(0, 100);
        }
        QVERIFY(p->waitForFinished(kEndBoundMs));
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), 0);
    }

    // A signal that comes while the program is still starting (loading its
    // toolkit, building the window) ends it in order once its loop runs.
    void signalEarlyInTheStartEndsInOrder_data()
    {
        QTest::addColumn<int>("afterMs");
        for (int ms : {60, 100, 150})
            QTest::addRow("%d ms after the start", ms) << ms;
    }
    void signalEarlyInTheStartEndsInOrder()
    {
        QFETCH(int, afterMs);
        QTemporaryDir dir;
        auto p = Launch(dir.path());
        QVERIFY(p->waitForStarted(kStartBoundMs));
        SleepMs(afterMs);
        QElapsedTimer sinceStart;
        sinceStart.start();
        while (!Catches(*p, SIGTERM) && sinceStart.elapsed() < kStartBoundMs)
            SleepMs(0, 200);
        Signal(*p, SIGTERM);
        QVERIFY(p->waitForFinished(kEndBoundMs));
        const QByteArray err = p->readAllStandardError();
        QVERIFY2(p->exitStatus() == QProcess::NormalExit, err.constData());
        QCOMPARE(p->exitCode(), 0);

        // The guard went with it: the next start runs.
        auto next = Launch(dir.path());
        QByteArray nextErr;
        QVERIFY2(WaitForFirstPaint(*next, nextErr), nextErr.constData());
        QCOMPARE(EndWith(*next, SIGTERM), 0);
    }

    // No alarm.wav in the working directory (the sound device is SDL's
    // dummy output): one box and one line on stderr say so, and the program runs on.
    void silentAlarmIsSaid()
    {
        QTemporaryDir dir;
        auto p = Launch(dir.path());
        QByteArray err;
        QVERIFY2(WaitForFirstPaint(*p, err), err.constData());
        const QByteArray box = "nimbrel: message: alarm.wav を再生できません。警告音は鳴りません。\n";
        const QByteArray line = "nimbrel: alarm.wav を再生できません。警告音は鳴りません。\n";
        QElapsedTimer bound;
        bound.start();
        while (!err.contains(box) && bound.elapsed() < kStartBoundMs && p->state() == QProcess::Running) {
            p->waitForReadyRead(100);
            err += p->readAllStandardError();
        }
        QCOMPARE(p->state(), QProcess::Running);
        QCOMPARE(EndWith(*p, SIGTERM), 0);
        err += p->readAllStandardError();
        QVERIFY2(err.count(box) == 1 && err.count(line) == 1, err.constData());
    }

    void shortSettingsFileEndsTheStart()
    {
        QTemporaryDir dir;
        QFile settings(dir.filePath(QStringLiteral("nimbrel.dat")));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write(kShortSettings);
        settings.close();
        auto p = Launch(dir.path());
        QVERIFY(p->waitForFinished(kEndBoundMs));
        const QByteArray err = p->readAllStandardError();
        QCOMPARE(p->exitCode(), 1);
        QVERIFY2(err.contains("nimbrel: message: Failed to create empty document."), err.constData());
        QVERIFY(!err.contains("first paint"));
        QVERIFY(settings.open(QIODevice::ReadOnly));
        QCOMPARE(settings.readAll(), kShortSettings);
    }

    // Each case: arguments, what it must print, its exit status, whether the
    // window comes up. Without a display (the xcb platform and no DISPLAY) a
    // window would end the program, so --help and --version show they open none.
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");
        QTest::addColumn<int>("status"); // -1: it runs, and ends on SIGTERM with 0
        const QStringList noDisplay{QStringLiteral("QT_QPA_PLATFORM=xcb"), QStringLiteral("DISPLAY"),
                                    QStringLiteral("WAYLAND_DISPLAY")};
        QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << noDisplay
                                   << QByteArray("nimbrel 1.0\n") << QByteArray() << 0;
        QTest::newRow("-v") << QStringList{QStringLiteral("-v")} << noDisplay << QByteArray("nimbrel 1.0\n")
                            << QByteArray() << 0;
        QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << noDisplay << QByteArray("-v, --version")
                                << QByteArray() << 0;
        QTest::newRow("Qt's option, then --version")
            << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--version")}
            << noDisplay << QByteArray("nimbrel 1.0\n") << QByteArray() << 0;
        QTest::newRow("Qt's option is Qt's") << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen")}
                                             << noDisplay << QByteArray() << QByteArray() << -1;
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--bogus")} << QStringList{} << QByteArray()
                                        << QByteArray("nimbrel: Unknown option 'bogus'. (nimbrel --help lists the "
                                                      "options)\n")
                                        << 2;
        QTest::newRow("two files") << QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")} << QStringList{}
                                   << QByteArray()
                                   << QByteArray("nimbrel: one file at most (nimbrel --help lists the options)\n") << 2;
        QTest::newRow("a file that cannot be opened")
            << QStringList{QStringLiteral("missing.txt")} << QStringList{} << QByteArray()
            << QByteArray("nimbrel: message: Cannot open missing.txt (No such file or directory).\n") << 1;
        QTest::newRow("a file") << QStringList{QStringLiteral("notes.txt")} << QStringList{} << QByteArray()
                                << QByteArray() << -1;
        QTest::newRow("a file named like an option") << QStringList{QStringLiteral("--"), QStringLiteral("--help")}
                                                     << QStringList{} << QByteArray() << QByteArray() << -1;
    }
    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, environment);
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        QFETCH(int, status);
        QTemporaryDir dir;
        for (const char* name : {"notes.txt", "--help"}) {
            QFile file(dir.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        auto p = Launch(dir.path(), arguments, environment);
        if (status < 0) {
            QByteArray log;
            QVERIFY2(WaitForFirstPaint(*p, log), log.constData());
            QCOMPARE(EndWith(*p, SIGTERM), 0);
            return;
        }
        QVERIFY(p->waitForFinished(kEndBoundMs));
        const QByteArray stdOut = p->readAllStandardOutput();
        const QByteArray stdErr = p->readAllStandardError();
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), status);
        QVERIFY2(out.endsWith('\n') ? stdOut == out : stdOut.contains(out), stdOut.constData());
        QCOMPARE(stdErr, err);
    }
};

QTEST_GUILESS_MAIN(ProgramProcessTest)
#include "ProgramProcessTest.moc"
