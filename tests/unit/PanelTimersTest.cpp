// The Qt timers of the program: precise, repeating, restarted by a new set.
#include "platform/QtPanelTimers.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

using namespace nimbrel;

class PanelTimersTest : public QObject {
    Q_OBJECT
private slots:
    void repeatsUntilKilled()
    {
        QtPanelTimers timers;
        int fires = 0;
        timers.SetHandler([&](int id) {
            QCOMPARE(id, 3);
            if (++fires == 3)
                timers.KillTimer(3);
        });
        timers.SetTimer(3, 5);
        QCOMPARE(timers.RunningPeriod(3), 5);
        QTRY_COMPARE_WITH_TIMEOUT(fires, 3, 2000);
        QCOMPARE(timers.RunningPeriod(3), -1);
        QTest::qWait(30);
        QCOMPARE(fires, 3);
    }

    void usesPreciseTimers()
    {
        // A coarse timer may drift by 5 %: 15 s on a 300 s alarm delay.
        QtPanelTimers timers;
        for (int id = 1; id <= 4; ++id)
            timers.SetTimer(id, 300000);
        const auto owned = timers.findChildren<QTimer*>();
        QCOMPARE(owned.size(), 4);
        for (QTimer* t : owned)
            QCOMPARE(t->timerType(), Qt::PreciseTimer);
    }

    void settingARunningTimerRestartsIt()
    {
        QtPanelTimers timers;
        int fires = 0;
        QElapsedTimer sinceRestart;
        qint64 firedAfter = -1;
        timers.SetHandler([&](int) {
            if (++fires == 1)
                firedAfter = sinceRestart.elapsed();
        });
        timers.SetTimer(2, 500);
        QTest::qWait(100);
        if (fires != 0)
            QSKIP("the machine was too busy to tell a restart from the first period");
        sinceRestart.start();
        timers.SetTimer(2, 500); // the period starts again from here
        QTRY_COMPARE_WITH_TIMEOUT(fires, 1, 5000);
        QVERIFY2(firedAfter >= 500, qPrintable(QString::number(firedAfter)));
        timers.KillTimer(2);
    }
};

QTEST_GUILESS_MAIN(PanelTimersTest)
#include "PanelTimersTest.moc"
