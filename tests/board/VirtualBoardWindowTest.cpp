// The virtual board window driving the real panel: its sliders and switch
// reach the monitor, its lamp shows output 0, and its generators make the
// monitor count drops, work out ml/h and raise its alarm, on virtual time.
#include "support/BoardTesting.h"
#include "support/PanelFixture.h"

#include "backends/board/sim/VirtualBoardWindow.h"
#include "res/Texts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

using namespace nimbrel;
using namespace nimbrel::testing;

namespace {

SimulatedBoard::Options ManualBoard()
{
    SimulatedBoard::Options o;
    o.clock = BoardClock::Manual;
    o.tickMs = 10;
    return o;
}

// The panel, the simulated board and its window, on one virtual time.
struct Bench {
    Bench() : board(ManualBoard())
    {
        board.Install();
        window = std::make_unique<VirtualBoardWindow>(board);
        window->show();
        f.WriteSound();
    }
    ~Bench() { f.panel.reset(); } // the panel closes the board before the board goes
    CnimbrelView& Panel() { return f.panel ? *f.panel : f.Build(); }
    template <typename W>
    W* Find(const QString& name)
    {
        W* w = window->findChild<W*>(name);
        if (!w)
            qFatal("the window has no %s", qPrintable(name));
        return w;
    }
    void Settle()
    {
        board.Settle();
        Panel().DeliverBoardEvents();
        window->Refresh();
    }
    void RunFor(std::int64_t ms) { RunTogether(f.clock, board, Panel(), f.clock.NowMs() + ms, 10); }

    PanelFixture f;
    SimulatedBoard board;
    std::unique_ptr<VirtualBoardWindow> window;
};

} // namespace

class VirtualBoardWindowTest : public QObject {
    Q_OBJECT
private slots:
    void slidersNumbersSwitchAndLampFollowTheBoard()
    {
        Bench b;
        CnimbrelView& panel = b.Panel();
        b.Settle();
        QCOMPARE(panel.m_bAttached, 1);
        QVERIFY(b.window->LedLit()); // the LED setting is on without a settings file

        b.Find<QSlider>(QStringLiteral("input0"))->setValue(640);
        b.Settle();
        QCOMPARE(panel.m_nValue, 640);
        QCOMPARE(b.Find<QSpinBox>(QStringLiteral("number0"))->value(), 640);
        b.Find<QSpinBox>(QStringLiteral("number3"))->setValue(77);
        b.Settle();
        QCOMPARE(b.board.Look().values[3], 77);
        QCOMPARE(panel.m_nValue, 640); // input 3 is not watched

        b.Find<QCheckBox>(QStringLiteral("plugged"))->setChecked(false);
        b.Settle();
        QCOMPARE(panel.m_bAttached, 0);
        QVERIFY(!b.window->LedLit());
        b.Find<QCheckBox>(QStringLiteral("plugged"))->setChecked(true);
        b.Settle();
        QCOMPARE(panel.m_bAttached, 1);
        QVERIFY(!b.window->LedLit()); // not asked again since the board came back
        panel.SetLedOutput(true);
        b.window->Refresh();
        QVERIFY(b.window->LedLit());
    }

    void dropsAreCountedIntoMillilitresPerHourThenTheAlarm()
    {
        Bench b;
        CnimbrelView& panel = b.Panel();
        b.Find<QSlider>(QStringLiteral("input0"))->setValue(800);
        b.Settle();
        panel.m_nMode = MODE_DRIP;
        panel.m_nDirection = ALARM_ABOVE;
        panel.m_nAlarmLevel = 600;
        panel.m_nAlarmDelay = 10;
        panel.m_nDropsPerMl = 15;
        panel.OnMonitor();
        QCOMPARE(panel.m_bAlarmArmed, 1); // no drop yet: the alarm side

        b.Find<QSpinBox>(QStringLiteral("dropsPerMinute"))->setValue(60);
        b.Find<QSpinBox>(QStringLiteral("dropDepth"))->setValue(300);
        b.Find<QSpinBox>(QStringLiteral("dropWidth"))->setValue(100);
        b.Find<QRadioButton>(QStringLiteral("generatorDrops"))->setChecked(true);
        b.Settle();
        b.RunFor(60000);
        QCOMPARE(panel.m_nFlowRate, 60 * 60 / 15); // 240 ml/h
        QCOMPARE(panel.m_bAlarmOn, 0);

        b.Find<QSpinBox>(QStringLiteral("dropsPerMinute"))->setValue(0); // the drip stops
        b.Settle();
        b.RunFor(9990);
        QCOMPARE(panel.m_bAlarmOn, 0);
        b.RunFor(1000);
        QCOMPARE(panel.m_bAlarmOn, 1);
        QCOMPARE(panel.m_strStatus1, text::Warning());
    }

    void fallingSurfaceReachesTheAlarmLevel()
    {
        Bench b;
        CnimbrelView& panel = b.Panel();
        b.Find<QSlider>(QStringLiteral("input2"))->setValue(800);
        panel.m_nPort = 2;
        panel.FollowWatchedInput();
        panel.m_nMode = MODE_SURFACE;
        panel.m_nDirection = ALARM_BELOW;
        panel.m_nAlarmLevel = 300;
        panel.m_nAlarmDelay = 5;
        b.Settle();
        panel.OnMonitor();

        b.Find<QComboBox>(QStringLiteral("generatorInput"))->setCurrentIndex(2);
        b.Find<QSpinBox>(QStringLiteral("emptyAfter"))->setValue(20);
        b.Find<QSpinBox>(QStringLiteral("emptyValue"))->setValue(0);
        b.Find<QRadioButton>(QStringLiteral("generatorSurface"))->setChecked(true);
        b.Settle();
        b.RunFor(12400); // 800 falls by 40 a second: below 300 after 12.5 s
        QCOMPARE(panel.m_bAlarmArmed, 0);
        b.RunFor(5000);
        QCOMPARE(panel.m_bAlarmArmed, 1);
        QCOMPARE(panel.m_bAlarmOn, 0);
        b.RunFor(200);
        QCOMPARE(panel.m_bAlarmOn, 1);
        b.RunFor(10000);
        QCOMPARE(panel.m_nValue, 0); // the bag is empty and stays so
        b.window->Refresh();
        QCOMPARE(b.board.Look().values[2], 0);

        b.Find<QRadioButton>(QStringLiteral("generatorOff"))->setChecked(true);
        b.Settle();
        QCOMPARE(panel.m_nValue, 800); // back to the slider: the safe side
        QCOMPARE(panel.m_bAlarmOn, 0);
    }
};

QTEST_MAIN(VirtualBoardWindowTest)
#include "VirtualBoardWindowTest.moc"
