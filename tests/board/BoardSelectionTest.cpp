// The board's back end chosen at start from the environment: every choice,
// the errors that stop a wrong one, and the simulated board driving the
// monitor headless from a trace.
#include "support/PanelFixture.h"

#include "app/BoardSelection.h"
#include "backends/board/sim/SimulatedBoard.h"
#include "res/Texts.h"

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace nimbrel;
using namespace nimbrel::testing;

namespace {

// Asks the phidget layer which back end is in force, so a test can hold that against the
// backendName SelectBoardBackend reports: the report and the real switch must agree.
QString BackendName() { return QString::fromLatin1(phidget::CurrentBackend().name); }

// A trace file in a folder of its own.
class TraceFile {
public:
    // The QFile is a local, so it is flushed and closed when the constructor returns, and whoever
    // opens Path() afterwards finds the whole text.
    explicit TraceFile(const QByteArray& text)
    {
        QFile f(Path());
        f.open(QIODevice::WriteOnly);
        f.write(text);
    }
    QString Path() const { return m_dir.filePath(QStringLiteral("board.trace")); }

private:
    // The folder is deleted with this object, so a TraceFile has to outlive every read of its
    // path. The tests hold it as a local until they end.
    QTemporaryDir m_dir;
};

} // namespace

// The environment is the input of every case: a test sets variables, calls SelectBoardBackend and
// compares both the returned selection and the back end now in force. Both the variables and the
// back end belong to the whole process, so they outlast a test function.
class BoardSelectionTest : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls this before each test function and each data row. The tests never unset what
    // they set, so without it the hub port of one row would still be there in the next.
    void init()
    {
        for (const char* name : {"NIMBREL_BOARD", "NIMBREL_SIM_TRACE", "NIMBREL_SIM_ATTACHED", "NIMBREL_BOARD_SERIAL",
                                 "NIMBREL_PHIDGET22_HUB_PORT", "NIMBREL_PHIDGET22_CHANGE_TRIGGER"})
            qunsetenv(name);
    }

    void wrongChoicesAreErrorsWithNoBoard_data()
    {
        // An empty board leaves NIMBREL_BOARD unset. Those rows show that a bad serial, hub port
        // or trigger stops the start even when no board was named.
        QTest::addColumn<QByteArray>("board");
        QTest::addColumn<QByteArray>("variable"); // one more setting, or empty
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("error");
        QTest::newRow("misspelt") << QByteArray("simm") << QByteArray() << QByteArray()
                                  << text::UnknownBoardChoice().arg("simm");
        QTest::newRow("upper case") << QByteArray("SIM") << QByteArray() << QByteArray()
                                    << text::UnknownBoardChoice().arg("SIM");
        QTest::newRow("no such library") << QByteArray("phidget23") << QByteArray() << QByteArray()
                                         << text::UnknownBoardChoice().arg("phidget23");
        QTest::newRow("attached yes") << QByteArray("sim") << QByteArray("NIMBREL_SIM_ATTACHED") << QByteArray("yes")
                                      << text::UnknownSimAttached().arg("yes");
        QTest::newRow("serial word") << QByteArray() << QByteArray("NIMBREL_BOARD_SERIAL") << QByteArray("ward3")
                                     << text::BadBoardSerial().arg("ward3");
        // Zero is a number and is still refused, with the same message as a word.
        QTest::newRow("serial zero") << QByteArray("phidget21") << QByteArray("NIMBREL_BOARD_SERIAL") << QByteArray("0")
                                     << text::BadBoardSerial().arg("0");
        QTest::newRow("hub port 8") << QByteArray("phidget22") << QByteArray("NIMBREL_PHIDGET22_HUB_PORT")
                                    << QByteArray("8") << text::BadHubPort().arg("8");
        QTest::newRow("hub port -1") << QByteArray() << QByteArray("NIMBREL_PHIDGET22_HUB_PORT") << QByteArray("-1")
                                     << text::BadHubPort().arg("-1");
        QTest::newRow("trigger 1001") << QByteArray("phidget22") << QByteArray("NIMBREL_PHIDGET22_CHANGE_TRIGGER")
                                      << QByteArray("1001") << text::BadChangeTrigger().arg("1001");
        // A fraction gets the same refusal as 1001, and the message quotes the text exactly as it
        // was set.
        QTest::newRow("trigger ratio") << QByteArray() << QByteArray("NIMBREL_PHIDGET22_CHANGE_TRIGGER")
                                       << QByteArray("0.01") << text::BadChangeTrigger().arg("0.01");
        // The port itself is not what is reported here: the error is about a hub port set together
        // with phidget21, and it quotes no value.
        QTest::newRow("hub on phidget21") << QByteArray("phidget21") << QByteArray("NIMBREL_PHIDGET22_HUB_PORT")
                                          << QByteArray("3") << text::HubPortWithoutPhidget22();
    }
    void wrongChoicesAreErrorsWithNoBoard()
    {
        QFETCH(QByteArray, board);
        QFETCH(QByteArray, variable);
        QFETCH(QByteArray, value);
        QFETCH(QString, error);
        if (!board.isEmpty())
            qputenv("NIMBREL_BOARD", board);
        if (!variable.isEmpty())
            qputenv(variable.constData(), value);
        // Puts a real back end in force first. The "none" expected below can then only come from
        // SelectBoardBackend taking it away, not from a process that never had one.
        phidget::UseBackend(&SimulatedBoard::Backend()); // whatever was chosen before goes
        const BoardSelection s = SelectBoardBackend();
        QVERIFY(!s.ok);
        QCOMPARE(s.error, error);
        QCOMPARE(s.backendName, QStringLiteral("none"));
        QCOMPARE(BackendName(), QStringLiteral("none"));
        QVERIFY(!s.boardWindow);
    }

    void noneIsNoBoard()
    {
        qputenv("NIMBREL_BOARD", "none");
        const BoardSelection s = SelectBoardBackend();
        QVERIFY(s.ok);
        QCOMPARE(s.error, QString());
        QCOMPARE(BackendName(), QStringLiteral("none"));
    }

    void traceFaultsNameTheFile()
    {
        TraceFile trace("0 sensor 0 100\n10 sensor 0 2000\n");
        qputenv("NIMBREL_BOARD", "sim");
        qputenv("NIMBREL_SIM_TRACE", trace.Path().toLocal8Bit());
        BoardSelection s = SelectBoardBackend();
        QVERIFY(!s.ok);
        QCOMPARE(s.error, text::TraceLineError().arg(trace.Path(), QStringLiteral("2"), text::TraceBadValue()));
        QCOMPARE(BackendName(), QStringLiteral("none"));

        // NIMBREL_BOARD is still "sim" from above; only the trace changes, and the selection is
        // made anew from the environment.
        qputenv("NIMBREL_SIM_TRACE", "/nonexistent/board.trace");
        s = SelectBoardBackend();
        QVERIFY(!s.ok);
        QCOMPARE(s.error, text::TraceUnreadable().arg(QStringLiteral("/nonexistent/board.trace")));

        // A pipe would hold the start until someone writes to it.
        QTemporaryDir dir;
        const QString fifo = dir.filePath(QStringLiteral("board.fifo"));
        // Mode 0600 lets the owner read the pipe, so the refusal comes from what it is and not
        // from missing rights.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        qputenv("NIMBREL_SIM_TRACE", fifo.toLocal8Bit());
        s = SelectBoardBackend();
        QVERIFY(!s.ok);
        QCOMPARE(s.error, text::TraceNotAFile().arg(fifo));
        QCOMPARE(BackendName(), QStringLiteral("none"));
    }

    void traceDrivesTheMonitorHeadless()
    {
        // Input 3 with 999 is there to be ignored: the panel watches input 0 and must end at 260.
        // The detach comes last, which makes it the mark that the trace has played.
        TraceFile trace("# ward trace\n0 sensor 0 250\n0 sensor 3 999\n40 sensor 0 260\n60 detach\n");
        qputenv("NIMBREL_BOARD", "sim");
        qputenv("NIMBREL_SIM_TRACE", trace.Path().toLocal8Bit());
        PanelFixture f;
        // The selection has to come before Build, so that the panel finds the simulated board when
        // it is made.
        const BoardSelection s = SelectBoardBackend();
        QVERIFY(s.ok);
        QCOMPARE(s.backendName, QStringLiteral("sim"));
        QVERIFY(!s.boardWindow);
        QCOMPARE(BackendName(), QStringLiteral("sim"));

        CnimbrelView& panel = f.Build();
        // The trace has no attach line: the simulated board counts as attached from the start
        // unless NIMBREL_SIM_ATTACHED is 0.
        QCOMPARE(panel.m_bAttached, 1);
        // qWaitFor runs the event loop while it waits, which lets the board's events reach the
        // panel. The detach is due at 60 ms; the 5000 ms are only the limit for a slow machine.
        QVERIFY(QTest::qWaitFor([&] { return panel.m_bAttached == 0; }, 5000));
        QCOMPARE(panel.m_nValue, 260); // the watched input's last value
    }

    void detachedAtStartWhenAsked()
    {
        TraceFile trace("0 sensor 0 5\n"); // and never an attach
        qputenv("NIMBREL_BOARD", "sim");
        qputenv("NIMBREL_SIM_TRACE", trace.Path().toLocal8Bit());
        qputenv("NIMBREL_SIM_ATTACHED", "0");
        const BoardSelection s = SelectBoardBackend();
        QVERIFY(s.ok);
        QCOMPARE(BackendName(), QStringLiteral("sim"));
        using namespace phidget;
        // Goes through the phidget calls directly, without a panel, so the return codes themselves
        // can be checked.
        CPhidgetInterfaceKitHandle kit = nullptr;
        QCOMPARE(CPhidgetInterfaceKit_create(&kit), 0);
        CPhidget_open(AsPhidget(kit), -1);
        // Waits at most one millisecond. A code other than 0 means that no board attached in that
        // time.
        QVERIFY(CPhidget_waitForAttachment(AsPhidget(kit), 1) != 0);
        QVERIFY(CPhidgetInterfaceKit_setOutputState(kit, 0, 1) != 0); // nothing there to light
        // The handle is closed before it is deleted, as the phidget library expects.
        CPhidget_close(AsPhidget(kit));
        CPhidget_delete(AsPhidget(kit));
    }

    void simWithoutTraceShowsTheVirtualBoard()
    {
        qputenv("NIMBREL_BOARD", "sim");
        const BoardSelection s = SelectBoardBackend();
        QVERIFY(s.ok);
        QCOMPARE(s.backendName, QStringLiteral("sim"));
        // The window comes only with this choice: the trace, like every wrong choice above, leaves
        // boardWindow empty.
        QVERIFY(s.boardWindow);
        // Built now, shown once the monitor's window is on screen, beside it.
        QVERIFY(!s.boardWindow->isVisible());
        s.boardWindow->show();
        QCOMPARE(s.boardWindow->windowTitle(), QStringLiteral("仮想ボード"));
        auto* notice = s.boardWindow->findChild<QLabel*>(QStringLiteral("notice"));
        // A child widget counts as visible only once its window is shown, so this check has to
        // follow show(). The pointer is tested first because findChild gives null when no label
        // has that object name.
        QVERIFY(notice && notice->isVisible());
        QCOMPARE(notice->text(), text::VirtualBoardNotice());
        // Qt quits when the last visible window with this attribute closes. With it cleared, a
        // virtual board left open does not keep the program running.
        QVERIFY(!s.boardWindow->testAttribute(Qt::WA_QuitOnClose)); // the monitor's window ends the program
    }
};

// QTEST_MAIN creates a QApplication, which the panel and the virtual board need as widgets.
QTEST_MAIN(BoardSelectionTest)
#include "BoardSelectionTest.moc"
