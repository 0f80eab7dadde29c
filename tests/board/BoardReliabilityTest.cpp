// The monitor against a board that misbehaves: attach and detach flapping,
// events the board's scale does not have, a board unplugged during an alarm,
// and a close while events pour in. Nothing may crash, no handler may run
// after the close, and the monitor goes on as before.
#include "support/BoardCallWatch.h"
#include "support/BoardTesting.h"
#include "support/PanelFixture.h"

#include "res/Texts.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <QThread>

#include <limits>

using namespace nimbrel;
using namespace nimbrel::testing;

namespace {

constexpr int kMin = std::numeric_limits<int>::min();
constexpr int kMax = std::numeric_limits<int>::max();

SimulatedBoard::Options ManualBoard()
{
    SimulatedBoard::Options o;
    o.clock = BoardClock::Manual;
    return o;
}

// Waits on the board's thread alone: the panel's loop does not run meanwhile.
template <typename Pred>
bool WaitWithoutEvents(Pred pred, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QThread::usleep(200);
    }
    return true;
}

void MonitorAbove(CnimbrelView& panel, int level, int delaySeconds)
{
    panel.m_nDirection = ALARM_ABOVE;
    panel.m_nAlarmLevel = level;
    panel.m_nAlarmDelay = delaySeconds;
    panel.OnMonitor();
}

} // namespace

class BoardReliabilityTest : public QObject {
    Q_OBJECT
private slots:
    void thousandAttachDetachPairsInASecond()
    {
        std::vector<BoardTraceStep> trace{{0, BoardTraceStep::Kind::Sensor, 0, 200}};
        for (int ms = 1; ms <= 1000; ++ms) {
            trace.push_back({ms, BoardTraceStep::Kind::Detach});
            trace.push_back({ms, BoardTraceStep::Kind::Attach});
        }
        SimulatedBoard board(ManualBoard());
        PanelFixture f; // declared last: the panel goes before the board
        board.SetTrace(trace);
        board.Install();
        BoardCallWatch& watch = BoardCallWatch::Install(SimulatedBoard::Backend());
        CnimbrelView& panel = f.Build();
        panel.DeliverBoardEvents();
        MonitorAbove(panel, 500, 3);
        panel.m_bPainted = 1;
        panel.ResetRepaintRequests();
        const long samplesBefore = watch.SensorsOn(0);

        // The panel's loop runs while the board flaps.
        for (int ms = 1; ms <= 1000; ++ms) {
            board.AdvanceTo(ms);
            if (ms % 7 == 0)
                QCoreApplication::processEvents();
        }
        panel.DeliverBoardEvents();
        QCOMPARE(watch.Attaches(), 1001L);
        QCOMPARE(watch.Detaches(), 1000L);
        QCOMPARE(panel.HandOver().Pending(), std::size_t{0});
        // Every event reached the panel once: a repaint for each attach, each
        // detach and each sample of the watched input.
        QCOMPARE(panel.RepaintRequests(), 2000 + (watch.SensorsOn(0) - samplesBefore));
        QCOMPARE(panel.m_bAttached, 1);
        QCOMPARE(panel.m_nValue, 200);

        // And it goes on monitoring.
        board.SetInput(0, 900);
        board.Settle();
        panel.DeliverBoardEvents();
        QCOMPARE(panel.m_bAlarmArmed, 1);
        f.clock.Advance(3000);
        QCOMPARE(panel.m_bAlarmOn, 1);
        f.panel.reset();
        QCOMPARE(watch.AfterClose(), 0L);
    }

    void eventsOutsideTheBoardsScale()
    {
        PanelFixture f;
        CnimbrelView& panel = f.Build();
        auto& board = ScriptedBoard::Instance();
        panel.m_nMode = MODE_DRIP;
        board.ReportSensor(0, 700);
        panel.DeliverBoardEvents();
        MonitorAbove(panel, 500, 3);
        panel.m_bPainted = 1;
        panel.ResetRepaintRequests();

        // Inputs the board does not have change nothing at all.
        for (int index : {-1, 8, 9, kMin, kMax}) {
            board.ReportSensor(index, 100);
            panel.DeliverBoardEvents();
        }
        QCOMPARE(panel.m_nValue, 700);
        QCOMPARE(panel.RepaintRequests(), 0L);
        QCOMPARE(panel.m_bAlarmArmed, 1);

        // Values off the scale are handed on unchanged and compared as they are.
        struct Case {
            int value;
            int armed;
        };
        for (const Case c : {Case{kMin, 0}, Case{1001, 1}, Case{-1, 0}, Case{kMax, 1}, Case{kMin, 0}}) {
            board.ReportSensor(0, c.value);
            panel.DeliverBoardEvents();
            QCOMPARE(panel.m_nValue, c.value);
            QCOMPARE(panel.m_bAlarmArmed, c.armed);
        }
        QCOMPARE(panel.m_nDropCount, 3); // each return to the safe side is a drop
        QCOMPARE(panel.RepaintRequests(), 5L);

        // Calibration takes its extremes from such values without overflow.
        panel.OnMonitor();
        panel.m_nCalibMethod = CALIB_MEASURED;
        panel.OnCalibrate();
        for (int v : {kMax, kMin, 0}) {
            board.ReportSensor(0, v);
            panel.DeliverBoardEvents();
        }
        f.clock.Advance(CALIBRATION_WINDOW_MS);
        QCOMPARE(panel.m_nAlarmLevel, 0); // halfway from kMin to kMax, truncated toward zero
        QCOMPARE(panel.m_nState, STATE_IDLE);
    }

    void boardUnpluggedDuringAnAlarm()
    {
        using K = BoardTraceStep::Kind;
        SimulatedBoard board(ManualBoard());
        PanelFixture f;
        f.WriteSound();
        board.SetTrace({{0, K::Sensor, 0, 800}, {5000, K::Detach}, {20000, K::Attach}, {30000, K::Sensor, 0, 200}});
        board.Install();
        CnimbrelView& panel = f.Build();
        board.Settle();
        panel.DeliverBoardEvents();
        MonitorAbove(panel, 500, 3);

        RunTogether(f.clock, board, panel, 4000, 100);
        QCOMPARE(panel.m_bAlarmOn, 1);
        const int plays = f.Sound().Plays();
        QVERIFY(plays >= 1);

        RunTogether(f.clock, board, panel, 19000, 100);
        QCOMPARE(panel.m_bAttached, 0);
        QCOMPARE(panel.m_bAlarmOn, 1); // no board is no reason to be quiet
        QCOMPARE(panel.m_strStatus1, text::Warning());
        QCOMPARE(panel.TimerPeriod(IDT_SOUND_REPEAT), SOUND_REPEAT_MS);
        QVERIFY(f.Sound().Plays() > plays);

        RunTogether(f.clock, board, panel, 29000, 100);
        QCOMPARE(panel.m_bAttached, 1);
        QCOMPARE(panel.m_nValue, 800); // its readings again, still on the alarm side
        QCOMPARE(panel.m_bAlarmOn, 1);

        RunTogether(f.clock, board, panel, 31000, 100);
        QCOMPARE(panel.m_bAlarmOn, 0);
        QCOMPARE(panel.m_strStatus1, QString());
        QCOMPARE(panel.TimerPeriod(IDT_SOUND_REPEAT), -1);
        QVERIFY(!f.Sound().Playing());
        f.panel.reset();
    }

    void closeWhileEventsPourIn()
    {
        SimulatedBoard::Options o;
        o.tickMs = 1;
        SimulatedBoard board(o);
        board.SetGenerator(std::make_shared<SweepGenerator>());
        for (int round = 0; round < 20; ++round) {
            PanelFixture f;
            board.Install();
            BoardCallWatch& watch = BoardCallWatch::Install(SimulatedBoard::Backend());
            CnimbrelView& panel = f.Build();
            MonitorAbove(panel, 500, 1);
            // Odd rounds leave everything in the hand-over until the end.
            const auto poured = [&] { return watch.Sensors() >= 200; };
            QVERIFY(round % 2 == 0 ? QTest::qWaitFor(poured, 5000) : WaitWithoutEvents(poured, 5000));
            f.panel.reset();
            QVERIFY(!board.Look().open);
            QThread::msleep(2); // a board's thread still running would call again by now
            QCOMPARE(watch.AfterClose(), 0L);
            QCoreApplication::processEvents(); // what was handed over died with the panel
        }
    }
};

QTEST_MAIN(BoardReliabilityTest)
#include "BoardReliabilityTest.moc"
