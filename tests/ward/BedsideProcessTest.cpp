// build/nimbrel as a ward's bed: a real process on the simulated board, its
// own working folder, guard folder and ward.conf, a real broker, and the
// station's view through mosquitto_sub. Its birth, its board's events, its
// will when it is killed, its goodbye when it is ended, and nothing at all
// without a configuration. Real time, each wait bounded.
#include "WardFixture.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

using namespace nimbrel::testing;

namespace {
// Runs the bedside program as a child process and judges it from outside, by the messages a
// station receives and by its error output. `Ward` starts the broker and the station's subscriber,
// then `Bedside` starts the program with an environment that points into its own temporary folder.
// The tests create the ward first, so the station is listening before the bed speaks, and the bed
// is destroyed before the broker it talks to. Signals then end or freeze the process, and the last
// status tells how the broker saw it go.
QJsonObject Json(const ReceivedMessage& m) { return QJsonDocument::fromJson(m.payload).object(); }

// Board events late enough that the link exists when they happen.
const QByteArray kTrace = "# a bed whose board is pulled out and put back\n"
                          "1000 sensor 0 300\n"
                          "1500 detach\n"
                          "2000 attach\n"
                          "2100 sensor 0 310\n";

class Bedside {
public:
    // conf: the NIMBREL_WARD_CONF value; empty: unset, with an empty configuration folder.
    explicit Bedside(const QString& conf)
    {
        QFile trace(m_dir.filePath("trace.txt"));
        trace.open(QIODevice::WriteOnly);
        trace.write(kTrace);
        trace.close();
        QDir().mkpath(m_dir.filePath("runtime"));
        // The XDG rules want the runtime folder open to its owner alone.
        QFile::setPermissions(m_dir.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", m_dir.filePath("runtime"));
        env.insert("NIMBREL_TEST_GUARD_DIR", m_dir.filePath("runtime"));
        // This folder is never created here, so no configuration of the user running the test is
        // found.
        env.insert("XDG_CONFIG_HOME", m_dir.filePath("config"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("SDL_AUDIODRIVER", "dummy");
        env.insert("NIMBREL_MESSAGES", "stderr");
        env.insert("NIMBREL_REPORT_PAINT", "1");
        env.insert("NIMBREL_BOARD", "sim");
        env.insert("NIMBREL_SIM_TRACE", m_dir.filePath("trace.txt"));
        // The environment is copied from the test's own, which may hold this variable; without the
        // removal an empty `conf` would not mean unset.
        env.remove("NIMBREL_WARD_CONF");
        if (!conf.isEmpty())
            env.insert("NIMBREL_WARD_CONF", conf);
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(m_dir.path());
        m_process.setReadChannel(QProcess::StandardError);
        m_process.start(QStringLiteral(NIMBREL_PROGRAM), {});
    }
    ~Bedside()
    {
        // A check that fails leaves the test function early, perhaps with the bed still running or
        // stopped; SIGKILL ends it in both cases, and the wait lets it go before its folder is
        // deleted.
        if (m_process.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(m_process.processId()), SIGKILL);
            m_process.waitForFinished(5000);
        }
    }
    bool WaitForStderr(const QByteArray& part)
    {
        return QTest::qWaitFor(
            [&] {
                // Reading drains the channel, so the text is gathered in `m_err`; a phrase that
                // arrives in two pieces is still found, and later checks see the earlier output.
                m_err += m_process.readAllStandardError();
                return m_err.contains(part);
            },
            kWardWaitMs);
    }
    QByteArray Stderr()
    {
        m_err += m_process.readAllStandardError();
        return m_err;
    }
    void Signal(int sig) { ::kill(static_cast<pid_t>(m_process.processId()), sig); }
    // `waitForFinished` returns false for a process whose end was already noticed, so call this
    // straight after the signal, with no event loop run in between.
    bool WaitForEnd() { return m_process.waitForFinished(kWardWaitMs); }
    int ExitCode() const { return m_process.exitCode(); }

private:
    // Declared before the process, so the folder is removed after the process object is gone.
    QTemporaryDir m_dir;
    QProcess m_process;
    QByteArray m_err;
};

// The members are built in this order because the broker needs the folder's path and the
// subscriber needs the broker. The constructor then starts the broker before the station; a
// failure aborts the whole run, since QVERIFY can only leave a test function.
struct Ward {
    Ward()
    {
        SetUpWardBroker(broker);
        QString error;
        if (!broker.Start(&error) || !station.Start(&error))
            qFatal("%s", qPrintable(error));
    }
    QTemporaryDir dir;
    TestBroker broker{dir.path()};
    TestSubscriber station{broker, "nimbrel/v1/4west/#", StationLogin()};
};
} // namespace

class BedsideProcessTest : public QObject {
    Q_OBJECT
private slots:
    void birthBoardEventsAndWillAfterKill9()
    {
        Ward ward;
        Bedside bed(WriteWardConf(ward.dir.path(), ward.broker, "12", "12"));
        QVERIFY(bed.WaitForStderr("nimbrel: first paint"));
        // Both board events must have arrived before the messages are copied, as the checks below
        // index the first two.
        QVERIFY(ward.station.WaitFor(
            [](const auto& all) {
                const auto events = Kind(all, "event");
                return events.size() >= 2;
            },
            kWardWaitMs));
        const auto all = ward.station.Messages();
        const QJsonObject birth = Json(Kind(all, "status").first());
        QCOMPARE(birth["online"].toBool(), true);
        const auto events = Kind(all, "event");
        QCOMPARE(Json(events[0])["kind"].toString(), "board_detached");
        QCOMPARE(Json(events[1])["kind"].toString(), "board_attached");
        QVERIFY(Json(events[0])["ts"].toInteger() < Json(events[1])["ts"].toInteger());
        // A new value alone sends no state, so 310 may have to wait for the next heartbeat.
        QVERIFY(ward.station.WaitFor([](const auto& m) { return Json(Kind(m, "state").last())["value"] == 310; },
                                     kWardWaitMs));
        QVERIFY(bed.Stderr().contains("nimbrel: ward link: connected to 127.0.0.1:"));
        QVERIFY(!bed.Stderr().contains("pw-12"));

        // SIGKILL cannot be caught, so the offline status can only be the will the broker holds;
        // the equal session below ties it to this birth.
        bed.Signal(SIGKILL);
        QVERIFY(bed.WaitForEnd());
        QVERIFY(ward.station.WaitFor([](const auto& m) { return !Json(Kind(m, "status").last())["online"].toBool(); },
                                     kWardWaitMs));
        const QJsonObject will = Json(Kind(ward.station.Messages(), "status").last());
        QCOMPARE(will["reason"].toString(), "lost");
        QCOMPARE(will["session"], birth["session"]);
    }

    void endedBySignalSaysGoodbye()
    {
        Ward ward;
        Bedside bed(WriteWardConf(ward.dir.path(), ward.broker, "12", "12"));
        // A state shows the link is up; ended sooner, the bed might have no connection to say
        // goodbye on.
        QVERIFY(ward.station.WaitFor([](const auto& m) { return !Kind(m, "state").isEmpty(); }, kWardWaitMs));
        bed.Signal(SIGTERM);
        QVERIFY(bed.WaitForEnd());
        QCOMPARE(bed.ExitCode(), 0);
        QVERIFY(ward.station.WaitFor(
            [](const auto& m) { return Json(Kind(m, "status").last())["reason"] == "shutdown"; }, kWardWaitMs));
    }

    // A frozen bedside (or one whose network is cut: the broker sees the
    // same silence) is declared lost by the broker's keepalive check within
    // the bound docs/ward-protocol.md gives: its will reaches the station.
    void aFrozenBedsideIsDeclaredLostWithinTheBound()
    {
        constexpr int kLostBoundMs = 13000;
        Ward ward;
        Bedside bed(WriteWardConf(ward.dir.path(), ward.broker, "12", "12"));
        QVERIFY(ward.station.WaitFor([](const auto& m) { return !Kind(m, "state").isEmpty(); }, kWardWaitMs));
        // A stopped process keeps its socket open, so the broker gets no close and must judge by
        // the silence.
        bed.Signal(SIGSTOP);
        QElapsedTimer frozen;
        frozen.start();
        // The wait is 5 s longer than the bound, so a will that comes late is still timed and
        // logged before the next check fails it.
        QVERIFY(ward.station.WaitFor([](const auto& m) { return Json(Kind(m, "status").last())["reason"] == "lost"; },
                                     kLostBoundMs + 5000));
        qInfo("declared lost %lld ms after the bedside froze", static_cast<long long>(frozen.elapsed()));
        QVERIFY(frozen.elapsed() <= kLostBoundMs);
        bed.Signal(SIGCONT);
    }

    void withoutConfigurationNoLink()
    {
        Ward ward;
        Bedside bed({});
        QVERIFY(bed.WaitForStderr("nimbrel: first paint"));
        QTest::qWait(2500); // the trace's board events have happened
        QVERIFY(ward.station.Messages().isEmpty());
        bed.Signal(SIGTERM);
        QVERIFY(bed.WaitForEnd());
        QCOMPARE(bed.ExitCode(), 0);
        QVERIFY2(!bed.Stderr().contains("ward"), bed.Stderr().constData()); // not a word of a link
    }

    void malformedConfigurationLinkOffBedsideRuns()
    {
        Ward ward;
        const QString conf = ward.dir.filePath("ward.conf");
        QFile f(conf);
        f.open(QIODevice::WriteOnly);
        f.write("[ward]\nbroker 127.0.0.1\n");
        f.close();
        Bedside bed(conf);
        QVERIFY(bed.WaitForStderr("nimbrel: first paint"));
        QVERIFY2(
            bed.Stderr().contains("nimbrel: ward link off: " + conf.toLocal8Bit() + ": 2: not a \"key = value\" line"),
            bed.Stderr().constData());
        bed.Signal(SIGTERM);
        QVERIFY(bed.WaitForEnd());
        QVERIFY(ward.station.Messages().isEmpty());
    }
};

QTEST_GUILESS_MAIN(BedsideProcessTest)
#include "BedsideProcessTest.moc"
