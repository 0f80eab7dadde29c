// build/nimbrel run as a real process, headless, against the fake phidget22
// library, with NIMBREL_BOARD unset: the library it says it uses, the calls it
// makes of the library in order, the LED on output 0, the values its panel
// shows as input 0 reports its ratios, and the orderly end on SIGTERM.
#include "Fake22Calls.h"

#include "support/LoadedFakeLibrary.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace nimbrel::testing;

namespace {

// Bounds, not waits: each is left as soon as the program has answered.
constexpr int kBoundMs = 30000;

// Input 0's ratios, each held a second: below 0 counts as 0, above 1 as
// 1000, and a NaN is no value at all.
const char* const kScript = "0.25,0.7504,-0.2,nan,1.3";
const std::vector<int> kShown = {250, 750, 0, 1000};

} // namespace

class Phidget22ProcessTest : public QObject {
    Q_OBJECT
private slots:
    void runAgainstTheFakeLibrary()
    {
        QTemporaryDir work, runtime;
        const QString logPath = work.filePath(QStringLiteral("fake22.log"));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("NIMBREL_BOARD"));
        env.insert(QStringLiteral("LD_LIBRARY_PATH"), QStringLiteral(FAKE22_DIR));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("NIMBREL_TEST_GUARD_DIR"), runtime.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
        env.insert(QStringLiteral("NIMBREL_MESSAGES"), QStringLiteral("stderr"));
        env.insert(QStringLiteral("NIMBREL_REPORT_PAINT"), QStringLiteral("values"));
        env.insert(QStringLiteral("FAKE_PHIDGET22_LOG"), logPath);
        env.insert(QStringLiteral("FAKE_PHIDGET22_SCRIPT"), QString::fromLatin1(kScript));
        env.insert(QStringLiteral("FAKE_PHIDGET22_STEP_MS"), QStringLiteral("1000"));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(work.path());
        p.setReadChannel(QProcess::StandardError);
        p.start(QStringLiteral(NIMBREL_PROGRAM), QStringList{});

        QByteArray err;
        QElapsedTimer bound;
        bound.start();
        const QByteArray last = "nimbrel: panel shows 1000 connect\n";
        while (!err.contains(last) && p.state() != QProcess::NotRunning && bound.elapsed() < kBoundMs) {
            p.waitForReadyRead(100);
            err += p.readAllStandardError();
        }
        QVERIFY2(err.contains(last), err.constData());
        ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
        QVERIFY(p.waitForFinished(kBoundMs));
        err += p.readAllStandardError();
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);

        const QByteArray inUse = "nimbrel: board library phidget22 (" FAKE22_DIR "/libphidget22.so.0)\n";
        QVERIFY2(err.startsWith(inUse), err.constData());

        // What the panel showed: 0 until the first sample (when a paint came
        // that early), then each value in turn, always connected.
        std::vector<int> shown;
        for (const QByteArray& line : err.split('\n')) {
            if (!line.startsWith("nimbrel: panel shows "))
                continue;
            QVERIFY2(line.endsWith(" connect"), line.constData());
            shown.push_back(line.split(' ')[3].toInt());
        }
        while (!shown.empty() && shown.front() == 0 && shown.size() > kShown.size())
            shown.erase(shown.begin());
        // A start slower than the first second may paint after 250 has gone.
        QVERIFY(shown.size() >= kShown.size() - 1);
        QCOMPARE(shown, std::vector<int>(kShown.end() - static_cast<long>(shown.size()), kShown.end()));

        // The calls, in order: the nine channels, the LED on at the start
        // and off at the end, the close and the delete of each.
        QFile log(logPath);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const std::vector<std::string> calls = ProgramCallsOf(LinesOf(log.readAll().toStdString()));
        std::vector<std::string> expected = ExpectedOpening(-1);
        for (const std::string& call : ExpectedClosing())
            expected.push_back(call);
        QCOMPARE(calls, expected);
    }
};

QTEST_GUILESS_MAIN(Phidget22ProcessTest)
#include "Phidget22ProcessTest.moc"
