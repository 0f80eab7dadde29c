// The program's timers: exact, repeating on their schedule, restarted by a new set.
#include "platform/QtPanelTimers.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <ctime>
#include <vector>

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

    // Each expiry is due at the set's moment plus whole periods, on the
    // monotonic clock: 300 s are 300 s, and a repeating timer does not slide
    // by the time its handler or the event loop took.
    void keepsItsScheduleFromTheSet()
    {
        QtPanelTimers timers;
        const auto now = [] {
            timespec ts{};
            clock_gettime(CLOCK_MONOTONIC, &ts);
            return std::int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
        };
        QCOMPARE(timers.NextDueNs(1), std::int64_t{-1});
        const std::int64_t before = now();
        timers.SetTimer(1, 300000);
        const std::int64_t after = now();
        const std::int64_t due = timers.NextDueNs(1);
        QVERIFY(due >= before + 300000LL * 1000000 - 100000 && due <= after + 300000LL * 1000000 + 100000);

        int fires = 0;
        timers.SetHandler([&](int) {
            ++fires;
            QThread::usleep(7000); // a slow handler
        });
        const std::int64_t start = now();
        timers.SetTimer(2, 20);
        QTRY_VERIFY_WITH_TIMEOUT(fires >= 4, 5000);
        const std::int64_t next = timers.NextDueNs(2);
        const std::int64_t period = 20 * 1000000;
        const std::int64_t offGrid = (next - start) % period;
        // Within the few microseconds between reading the clock and setting the timer.
        QVERIFY2(offGrid < 200000 || offGrid > period - 200000, qPrintable(QString::number(offGrid)));
        QVERIFY(next - start >= 4 * period);
        timers.KillTimer(2);
        QCOMPARE(timers.NextDueNs(2), std::int64_t{-1});
    }

    void zeroAndNegativePeriodsFireAtOnceAndRepeat()
    {
        QtPanelTimers timers;
        int fires = 0;
        timers.SetHandler([&](int id) {
            QCOMPARE(id, 9);
            if (++fires == 5)
                timers.KillTimer(9);
        });
        timers.SetTimer(9, -40);
        QCOMPARE(timers.RunningPeriod(9), 0);
        QTRY_COMPARE_WITH_TIMEOUT(fires, 5, 2000);
        QCoreApplication::processEvents();
        QCOMPARE(fires, 5);
    }

    // A kill or a new set from another timer's handler drops an expiry that
    // was already due but not yet delivered.
    void expiryDueBeforeAKillOrASetIsNotDelivered()
    {
        QtPanelTimers timers;
        std::vector<int> fired;
        int reset = -1;
        timers.SetHandler([&](int id) {
            fired.push_back(id);
            timers.KillTimer(id);
            if (fired.size() > 1)
                return;
            const int others[] = {id % 3 + 1, (id + 1) % 3 + 1};
            timers.KillTimer(others[0]);
            reset = others[1];
            timers.SetTimer(reset, 60000);
        });
        for (int id = 1; id <= 3; ++id)
            timers.SetTimer(id, 10);
        QThread::msleep(30); // all three are due; none delivered yet
        QTRY_VERIFY_WITH_TIMEOUT(!fired.empty(), 2000);
        QTest::qWait(30);
        QCOMPARE(fired.size(), std::size_t{1});
        QCOMPARE(timers.RunningPeriod(reset), 60000);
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
