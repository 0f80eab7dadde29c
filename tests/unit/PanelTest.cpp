// The panel as a whole: its construction and destruction order, the hand-over
// of board events to its thread, the repaint rule and damaged settings.
#include "support/PanelFixture.h"

#include "support/RecordingDrawingContext.h"

#include "platform/ModalDialog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>

#include <string>
#include <vector>

using namespace nimbrel;
using namespace nimbrel::testing;

class PanelTest : public QObject {
    Q_OBJECT
private slots:
    void constructsAndDestroysInOrder()
    {
        PanelFixture f;
        f.WriteSound();
        std::vector<std::string> log;
        ScriptedBoard::Instance().SetObserver([&](const std::string& what) { log.push_back(what); });
        f.Sound().SetObserver([&](const std::string& what) { log.push_back(what); });

        auto& panel = f.Build();
        QCOMPARE(log, (std::vector<std::string>{"board open", "led on", "sound open"}));
        QCOMPARE(panel.m_bSoundReady, 1);
        QVERIFY(panel.m_wDeviceID != 0);

        panel.OnMonitor();
        panel.m_nAlarmLevel = 10;
        ScriptedBoard::Instance().ReportSensor(0, 50);
        panel.DeliverBoardEvents();
        f.clock.Advance(0);
        QCOMPARE(panel.m_bAlarmOn, 1);

        log.clear();
        f.panel.reset();
        QCOMPARE(log, (std::vector<std::string>{"led off", "board close", "sound stop", "sound close"}));
        ScriptedBoard::Instance().SetObserver({});
    }

    void shortSettingsFileStopsBeforeBoardAndSound()
    {
        for (int size : {0, 1, 36, 39}) {
            PanelFixture f;
            f.WriteSound();
            f.WriteSettings(SettingsBytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}).left(size));
            QVERIFY_THROWS_EXCEPTION(SettingsReadError, f.Build());
            QCOMPARE(ScriptedBoard::Instance().Opens(), 0);
            QCOMPARE(f.Sound().Opens(), 0);
            QCOMPARE(ScriptedBoard::Instance().LedRequests(), 0);
        }
    }

    void boardEventsAreHandledOnThePanelsThreadOnly()
    {
        PanelFixture f;
        auto& panel = f.Build();
        panel.DeliverBoardEvents(); // the attach reported at open
        ScriptedBoard::Instance().ReportSensor(0, 5);
        // The handler has returned on the board's thread, and has only queued the event.
        QCOMPARE(panel.m_nValue, 0);
        QCOMPARE(panel.HandOver().Pending(), std::size_t{1});
        QCoreApplication::sendPostedEvents();
        QCOMPARE(panel.m_nValue, 5);
        QCOMPARE(panel.HandOver().Pending(), std::size_t{0});
    }

    void eventsInOrderAcrossABatch()
    {
        PanelFixture f;
        auto& panel = f.Build();
        panel.m_nMode = MODE_DRIP;
        panel.m_nAlarmLevel = 500;
        panel.m_nAlarmDelay = 10;
        panel.OnMonitor();
        for (int i = 0; i < 100; ++i) {
            ScriptedBoard::Instance().ReportSensor(0, 600);
            ScriptedBoard::Instance().ReportSensor(1, 0); // another input: dropped
            ScriptedBoard::Instance().ReportSensor(0, 400);
        }
        panel.DeliverBoardEvents();
        QCOMPARE(panel.m_nDropCount, 100);
        QCOMPARE(panel.m_nValue, 400);
    }

    // The watched input changed in the settings dialog: an event of the old
    // input still queued is not taken for the new one, and the new input's
    // first event after the confirmation is not lost.
    void watchedInputChangedInTheDialog()
    {
        PanelFixture f;
        auto& panel = f.Build();
        panel.DeliverBoardEvents();                     // the attach reported at open
        ScriptedBoard::Instance().ReportSensor(3, 700); // not watched: never queued
        QCOMPARE(panel.HandOver().Pending(), std::size_t{0});
        ScriptedBoard::Instance().ReportSensor(0, 400); // queued, not yet delivered
        SetModalRunner([](QDialog& dialog) {
            dialog.findChild<QComboBox*>(QStringLiteral("portCombo"))->setCurrentIndex(3);
            dialog.accept();
            return dialog.result();
        });
        panel.OnSettings();
        SetModalRunner({});
        QCOMPARE(panel.m_nPort, 3);
        panel.DeliverBoardEvents();
        QCOMPARE(panel.m_nValue, 0);
        ScriptedBoard::Instance().ReportSensor(0, 410);
        ScriptedBoard::Instance().ReportSensor(3, 650);
        QCOMPARE(panel.HandOver().Pending(), std::size_t{1});
        panel.DeliverBoardEvents();
        QCOMPARE(panel.m_nValue, 650);
    }

    void eventsStillQueuedDieWithThePanel()
    {
        PanelFixture f;
        auto& panel = f.Build();
        for (int i = 0; i < 50; ++i)
            ScriptedBoard::Instance().ReportSensor(0, i);
        QVERIFY(panel.HandOver().Pending() > 0);
        f.panel.reset();
        QCoreApplication::sendPostedEvents(); // the queued wake-up must not reach the dead panel
        QCOMPARE(ScriptedBoard::Instance().State(), std::string("closed"));
    }

    void repaintRule()
    {
        PanelFixture f;
        auto& panel = f.Build();
        // Before the first paint, samples and board events ask for no repaint.
        ScriptedBoard::Instance().ReportSensor(0, 7);
        ScriptedBoard::Instance().ReportDetach();
        panel.DeliverBoardEvents();
        QCOMPARE(panel.m_nValue, 7);
        QCOMPARE(panel.m_bAttached, 0);
        QCOMPARE(panel.RepaintRequests(), 0);
        // Buttons ask always.
        panel.OnMonitor();
        QCOMPARE(panel.RepaintRequests(), 1);
        // Once drawn, samples and board events ask too.
        RecordingDrawingContext dc;
        panel.OnDraw(dc);
        QCOMPARE(panel.m_bPainted, 1);
        panel.ResetRepaintRequests();
        ScriptedBoard::Instance().ReportSensor(0, 8);
        ScriptedBoard::Instance().ReportAttach();
        ScriptedBoard::Instance().ReportSensor(3, 8); // not the watched input
        panel.DeliverBoardEvents();
        QCOMPARE(panel.RepaintRequests(), 2);
        // The sound's repeat and any unknown timer ask for none.
        panel.OnTimer(IDT_SOUND_REPEAT);
        panel.OnTimer(99);
        QCOMPARE(panel.RepaintRequests(), 2);
    }

    void completionNoticeChangesNothing()
    {
        PanelFixture f;
        f.WriteSound();
        auto& panel = f.Build();
        panel.PlayAlarmSound();
        panel.StopAlarmSound(); // cuts the play short: the device sends its notice
        QCOMPARE(f.Sound().Notices(), 1);
        const long repaints = panel.RepaintRequests();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(panel.RepaintRequests(), repaints);
        QCOMPARE(panel.m_nState, STATE_IDLE);
        QCOMPARE(panel.OnMciNotify(), 0L);
    }

    // Whatever 40 bytes the file holds, the monitor runs with them: no crash,
    // no undefined arithmetic (the sanitizer build checks the latter).
    void anyFortyBytesRun()
    {
        QRandomGenerator rng(20261218);
        const std::int32_t extremes[] = {INT32_MIN, INT32_MIN + 1, -1000, -1, 0, 1, 2, 7, 300, 1000, 1001, INT32_MAX};
        auto pick = [&] {
            return rng.bounded(2) ? extremes[rng.bounded(int(std::size(extremes)))]
                                  : static_cast<std::int32_t>(rng.generate());
        };
        for (int round = 0; round < 300; ++round) {
            PanelFixture f;
            f.WriteSound();
            std::vector<std::int32_t> values;
            for (int i = 0; i < 10; ++i)
                values.push_back(i == 2 || i == 3 || i == 7 ? std::int32_t(rng.bounded(-1, 4)) : pick());
            QByteArray raw;
            for (auto v : values)
                raw += SettingsBytes({v});
            f.WriteSettings(raw);
            auto& panel = f.Build();
            QCOMPARE(panel.m_nDelta, values[5]);
            for (int step = 0; step < 40; ++step) {
                switch (rng.bounded(6)) {
                case 0: // as the operator can: only an enabled button takes a click
                    if (panel.m_btnCalibrate->isEnabled())
                        panel.OnCalibrate();
                    break;
                case 1:
                    if (panel.m_btnMonitor->isEnabled())
                        panel.OnMonitor();
                    break;
                case 2:
                    f.clock.Advance(rng.bounded(70000));
                    break;
                default:
                    ScriptedBoard::Instance().ReportSensor(panel.m_nPort, pick());
                    panel.DeliverBoardEvents();
                    break;
                }
                RecordingDrawingContext dc;
                panel.OnDraw(dc);
                QCOMPARE(dc.calls.size(), 12 + 8 + 7 + 2);
                // The rules that tie the record to its timers hold after every step.
                QCOMPARE(panel.m_bAlarmArmed == 1, panel.TimerPeriod(IDT_ALARM_DELAY) >= 0);
                QCOMPARE(panel.m_bAlarmOn == 1 && panel.m_bSoundReady == 1, panel.TimerPeriod(IDT_SOUND_REPEAT) >= 0);
                QCOMPARE(panel.m_nState == STATE_MONITORING && panel.m_nMode == MODE_DRIP,
                         panel.TimerPeriod(IDT_FLOW_MINUTE) >= 0);
                QCOMPARE(panel.m_nState == STATE_CALIBRATING && panel.m_nMode == MODE_DRIP,
                         panel.TimerPeriod(IDT_CALIBRATION) >= 0);
                if (panel.m_nState != STATE_MONITORING)
                    QVERIFY(panel.m_bAlarmArmed == 0 && panel.m_bAlarmOn == 0);
            }
        }
    }
};

QTEST_MAIN(PanelTest)
#include "PanelTest.moc"
