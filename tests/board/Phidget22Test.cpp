// The phidget22 back end, end to end through the fake library the tests built
// under the vendor's soname: the channels it makes and how it calls them, the
// one board it presents to the link, and its events on the panel's thread.
// Each group runs in a process of its own, with the LD_LIBRARY_PATH that
// ctest gives it:
//   loaded      the fake library
//   incomplete  a fake library lacking a function, with the fake phidget21 beside it
#include "Fake22Calls.h"

#include "support/BoardCallWatch.h"
#include "support/LoadedFakeLibrary.h"
#include "support/PanelFixture.h"
#include "support/StderrCapture.h"
#include "support/TestGroups.h"

#include "app/BoardSelection.h"
#include "backends/board/phidget22/Phidget22Board.h"
#include "res/Texts.h"

#include <QTest>

#include <cmath>
#include <string>
#include <vector>

using namespace nimbrel;
using namespace nimbrel::testing;

namespace {

constexpr unsigned kAllChannels = 0x1ff;
constexpr int kOutputKey = 8;

// The fake library's own controls, found in the copy the program loaded.
struct Fake22 {
    void (*reset)(int attachAfterMs, unsigned mask);
    int (*attach)(int key, int on);
    void (*ratio)(int key, double ratio);
    void (*error)(int key);
    void (*stream)(int on);
    long (*reports)();
    const char* (*log)();

    static Fake22 Find()
    {
        const LoadedFakeLibrary lib("libphidget22.so.0");
        Fake22 f{};
        lib.Find("fake22_reset", f.reset), lib.Find("fake22_attach", f.attach), lib.Find("fake22_ratio", f.ratio);
        lib.Find("fake22_error", f.error), lib.Find("fake22_stream", f.stream);
        lib.Find("fake22_reports", f.reports), lib.Find("fake22_log", f.log);
        return f;
    }

    std::vector<std::string> Lines() const { return LinesOf(log()); }

    std::vector<std::string> ProgramCalls() const { return ProgramCallsOf(Lines()); }

    long Count(const std::string& line) const
    {
        long n = 0;
        for (const std::string& l : Lines())
            n += l == line ? 1 : 0;
        return n;
    }
};

// Chooses the back end from the environment as the program does, with
// NIMBREL_BOARD as given and the phidget22 settings in `settings`.
BoardSelection Select(const char* board, std::initializer_list<std::pair<const char*, const char*>> settings = {})
{
    for (const char* name : {"NIMBREL_BOARD_SERIAL", "NIMBREL_PHIDGET22_HUB_PORT", "NIMBREL_PHIDGET22_CHANGE_TRIGGER"})
        qunsetenv(name);
    for (const auto& [name, value] : settings)
        qputenv(name, value);
    if (board)
        qputenv("NIMBREL_BOARD", board);
    else
        qunsetenv("NIMBREL_BOARD");
    return SelectBoardBackend();
}

} // namespace

class Phidget22LoadedTest : public QObject {
    Q_OBJECT

    Fake22 m_fake{};

    // A panel over the phidget22 back end chosen with `settings`, watched.
    CnimbrelView& Build(PanelFixture& f, BoardCallWatch*& watch,
                        std::initializer_list<std::pair<const char*, const char*>> settings = {})
    {
        const BoardSelection s = Select("phidget22", settings);
        if (!s.ok || s.backendName != QLatin1String("phidget22"))
            qFatal("phidget22 was not chosen: %s", qPrintable(s.error + s.notice));
        watch = &BoardCallWatch::Install(phidget::CurrentBackend());
        return f.Build();
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(Select("phidget22").backendName, QStringLiteral("phidget22"));
        m_fake = Fake22::Find();
    }

    void chosenByDefaultWhenItsLibraryLoads()
    {
        BoardSelection s;
        const QString err = CaptureStderr([&] { s = Select(nullptr); });
        QVERIFY(s.ok);
        QCOMPARE(s.backendName, QStringLiteral("phidget22"));
        QVERIFY2(err.startsWith(QStringLiteral("nimbrel: board library phidget22 (/")), qPrintable(err));
        QVERIFY2(err.endsWith(QStringLiteral("/fake22/libphidget22.so.0)\n")), qPrintable(err));
        QCOMPARE(err.count(QLatin1Char('\n')), 1);
    }

    void ratiosOnTheBoardsScale_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<int>("value"); // -1: no value
        QTest::newRow("zero") << 0.0 << 0;
        QTest::newRow("full") << 1.0 << 1000;
        QTest::newRow("rounded down") << 0.2504 << 250;
        QTest::newRow("rounded up") << 0.7496 << 750;
        QTest::newRow("below 0") << -0.3 << 0;
        QTest::newRow("above 1") << 1.4 << 1000;
        QTest::newRow("just above 1") << 1.0004 << 1000;
        QTest::newRow("NaN") << std::nan("") << -1;
        QTest::newRow("infinite") << HUGE_VAL << -1;
        QTest::newRow("minus infinite") << -HUGE_VAL << -1;
    }
    void ratiosOnTheBoardsScale()
    {
        QFETCH(double, ratio);
        QFETCH(int, value);
        const std::optional<int> got = phidget22::SensorValueOfRatio(ratio);
        QCOMPARE(got.value_or(-1), value);
    }

    void runFromOpenToClose()
    {
        m_fake.reset(30, kAllChannels); // plugged in during the wait
        PanelFixture f;
        BoardCallWatch* watch = nullptr;
        CnimbrelView& panel = Build(f, watch);
        QCOMPARE(m_fake.ProgramCalls(), ExpectedOpening(-1));
        QCOMPARE(panel.m_bAttached, 1);
        panel.DeliverBoardEvents();
        QCOMPARE(watch->Attaches(), 1L); // nine channels, one board

        // Each input attached at its fastest interval with phidget21's trigger.
        for (int id = 1; id <= 8; ++id) {
            QCOMPARE(m_fake.Count("Phidget_setDataInterval" + C(id) + " 1"), 1L);
            QCOMPARE(m_fake.Count("PhidgetVoltageRatioInput_setVoltageRatioChangeTrigger" + C(id) + " 0.01"), 1L);
        }

        // The watched input, 0, through the trigger and the scale; the panel
        // gets it on its own thread.
        const struct {
            double ratio;
            int shown;
        } steps[] = {{0.2504, 250}, {0.7496, 750}, {-0.3, 0}, {1.4, 1000}, {std::nan(""), 1000}, {0.5, 500}};
        for (const auto& step : steps) {
            m_fake.ratio(0, step.ratio);
            panel.DeliverBoardEvents();
            QCOMPARE(panel.m_nValue, step.shown);
        }
        m_fake.ratio(3, 0.9); // another input: no sample
        panel.DeliverBoardEvents();
        QCOMPARE(panel.m_nValue, 500);
        QVERIFY(watch->SensorsOn(3) >= 1);

        m_fake.error(2); // ignored
        panel.DeliverBoardEvents();
        QCOMPARE(panel.m_bAttached, 1);

        f.panel.reset();
        const std::vector<std::string> calls = m_fake.ProgramCalls();
        const std::vector<std::string> closing = ExpectedClosing();
        QVERIFY(calls.size() >= closing.size());
        QCOMPARE(std::vector<std::string>(calls.end() - static_cast<long>(closing.size()), calls.end()), closing);
        QCOMPARE(watch->AfterClose(), 0L);
    }

    void lateAttachDetachAndReattach()
    {
        m_fake.reset(-1, 0); // no board at the start
        PanelFixture f;
        BoardCallWatch* watch = nullptr;
        CnimbrelView& panel = Build(f, watch);
        QCOMPARE(panel.m_bAttached, 0);

        // The board is there while any input is: its attach is the first
        // input's, its detach the last one's; the output alone is no board.
        const struct {
            int key, on, attached;
        } steps[] = {{3, 1, 1}, {0, 1, 1}, {3, 0, 1}, {0, 0, 0}, {kOutputKey, 1, 0}, {6, 1, 1}, {0, 1, 1}};
        for (const auto& step : steps) {
            QVERIFY(m_fake.attach(step.key, step.on));
            panel.DeliverBoardEvents();
            QCOMPARE(panel.m_bAttached, step.attached);
        }
        QCOMPARE(watch->Attaches(), 2L);
        QCOMPARE(watch->Detaches(), 1L);

        // Re-attached, an input's first value is passed on even when it is its old one.
        m_fake.ratio(0, 0.125);
        QVERIFY(m_fake.attach(0, 0));
        const long samplesBefore = watch->SensorsOn(0);
        QVERIFY(m_fake.attach(0, 1));
        m_fake.ratio(0, 0.125);
        panel.DeliverBoardEvents();
        QCOMPARE(watch->SensorsOn(0), samplesBefore + 1);
        QCOMPARE(panel.m_nValue, 125);
        f.panel.reset();
        QCOMPARE(watch->AfterClose(), 0L);
    }

    void partlyAttachedAtStartIsNamed()
    {
        m_fake.reset(0, 0x3f); // inputs 0-5 only: 6, 7 and the output are held elsewhere
        PanelFixture f;
        BoardCallWatch* watch = nullptr;
        CnimbrelView* panel = nullptr;
        const QString err = CaptureStderr([&] { panel = &Build(f, watch); });
        QCOMPARE(panel->m_bAttached, 1);
        const QString line = text::Phidget22PartlyAttached().arg(QStringLiteral("input 6, input 7, output 0"));
        QVERIFY2(err.contains(line + QLatin1Char('\n')), qPrintable(err));
        // The LED request is made, and the library drops it for want of the output.
        QCOMPARE(m_fake.Count("PhidgetDigitalOutput_setState" + C(9) + " 1"), 1L);
    }

    void steadyValuesAtTriggerZeroAreOneSample()
    {
        m_fake.reset(0, kAllChannels);
        PanelFixture f;
        BoardCallWatch* watch = nullptr;
        CnimbrelView& panel = Build(f, watch, {{"NIMBREL_PHIDGET22_CHANGE_TRIGGER", "0"}});
        QCOMPARE(m_fake.Count("PhidgetVoltageRatioInput_setVoltageRatioChangeTrigger" + C(1) + " 0"), 1L);
        m_fake.ratio(0, 0.5);
        // Every channel reports its steady value every millisecond.
        const long before = m_fake.reports();
        QVERIFY(QTest::qWaitFor([&] { return m_fake.reports() >= before + 400; }, 10000));
        panel.DeliverBoardEvents();
        QCOMPARE(watch->SensorsOn(0), 1L);
        QCOMPARE(panel.m_nValue, 500);
        m_fake.ratio(0, 0.5004); // the same on the 0-1000 scale
        m_fake.ratio(0, 0.61);
        panel.DeliverBoardEvents();
        QCOMPARE(watch->SensorsOn(0), 2L);
        QCOMPARE(panel.m_nValue, 610);
    }

    void severalChannelThreadsAtOnceThenCloseWhileTheyPour()
    {
        m_fake.reset(0, kAllChannels);
        PanelFixture f;
        BoardCallWatch* watch = nullptr;
        CnimbrelView& panel = Build(f, watch);
        m_fake.stream(1); // eight threads, each a new value every millisecond
        for (int round = 0; round < 20; ++round) {
            QTest::qWait(10);
            panel.DeliverBoardEvents();
        }
        QVERIFY(QTest::qWaitFor([&] { return watch->Sensors() >= 800; }, 10000));
        for (int i = 0; i < 8; ++i)
            QVERIFY2(watch->SensorsOn(i) > 0, qPrintable(QString::number(i)));
        f.panel.reset(); // closed while events pour in
        QCOMPARE(watch->AfterClose(), 0L);
        m_fake.stream(0);
    }

    void sensorOnAVintHubPortWithAPinnedSerial()
    {
        m_fake.reset(0, 1u << 2);
        PanelFixture f;
        BoardCallWatch* watch = nullptr;
        CnimbrelView& panel = Build(f, watch, {{"NIMBREL_PHIDGET22_HUB_PORT", "2"}, {"NIMBREL_BOARD_SERIAL", "4242"}});
        const std::vector<std::string> expected = {
            "PhidgetVoltageRatioInput_create c1",
            "Phidget_setDeviceSerialNumber c1 4242",
            "Phidget_setHubPort c1 2",
            "Phidget_setIsHubPortDevice c1 1",
            "Phidget_setChannel c1 0",
            "Phidget_setOnAttachHandler c1",
            "Phidget_setOnDetachHandler c1",
            "Phidget_setOnErrorHandler c1",
            "PhidgetVoltageRatioInput_setOnVoltageRatioChangeHandler c1",
            "Phidget_open c1",
        }; // and no LED: the hub has no output 0
        QCOMPARE(m_fake.ProgramCalls(), expected);
        QCOMPARE(panel.m_bAttached, 1);
        panel.m_nPort = 2; // the input is the hub port
        panel.FollowWatchedInput();
        m_fake.ratio(2, 0.333);
        panel.DeliverBoardEvents();
        QCOMPARE(panel.m_nValue, 333);
        for (int i = 0; i < 8; ++i)
            QCOMPARE(watch->SensorsOn(i) > 0, i == 2);
    }
};

class Phidget22IncompleteTest : public QObject {
    Q_OBJECT
private slots:
    void chosenButIncompleteMeansNoBoard()
    {
        BoardSelection s;
        const QString err = CaptureStderr([&] { s = Select("phidget22"); });
        QVERIFY(s.ok);
        QCOMPARE(s.backendName, QStringLiteral("none"));
        QCOMPARE(s.notice, text::BoardLibraryLacks().arg(
                               QStringLiteral("libphidget22.so.0"),
                               QStringLiteral("PhidgetVoltageRatioInput_setVoltageRatioChangeTrigger")));
        QCOMPARE(err, text::BoardLibraryNotUsed().arg(s.notice) + QLatin1Char('\n'));
    }

    void byDefaultTheLegacyLibraryTakesOver()
    {
        BoardSelection s;
        const QString err = CaptureStderr([&] { s = Select(nullptr); });
        QVERIFY(s.ok);
        QCOMPARE(s.backendName, QStringLiteral("phidget21"));
        const QStringList lines = err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].startsWith(QStringLiteral("nimbrel: phidget22 is not used (libphidget22.so.0 lacks ")),
                 qPrintable(lines[0]));
        QVERIFY2(lines[1].startsWith(QStringLiteral("nimbrel: board library phidget21 (/")), qPrintable(lines[1]));
    }

    void hubPortNeedsPhidget22()
    {
        BoardSelection s;
        const QString err = CaptureStderr([&] { s = Select(nullptr, {{"NIMBREL_PHIDGET22_HUB_PORT", "1"}}); });
        QCOMPARE(s.backendName, QStringLiteral("none"));
        QCOMPARE(err.count(QLatin1Char('\n')), 1); // no quiet fall back to a library that cannot read a hub
        s = Select("phidget21", {{"NIMBREL_PHIDGET22_HUB_PORT", "1"}});
        QVERIFY(!s.ok);
        QCOMPARE(s.error, text::HubPortWithoutPhidget22());
    }
};

int main(int argc, char** argv)
{
    return RunTestGroup(argc, argv,
                        {{QStringLiteral("loaded"), Group<Phidget22LoadedTest>()},
                         {QStringLiteral("incomplete"), Group<Phidget22IncompleteTest>()}});
}

#include "Phidget22Test.moc"
