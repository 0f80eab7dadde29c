// The program's timers: exact, repeating on their schedule, restarted by a new set.
#include "platform/QtPanelTimers.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <ctime>
#include <vector>

#include <sys/eventfd.h>

using namespace nimbrel;

namespace {
std::int64_t Now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}
} // namespace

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
        QCOMPARE(timers.NextDueNs(1), std::int64_t{-1});
        const std::int64_t before = Now();
        timers.SetTimer(1, 300000);
        const std::int64_t after = Now();
        const std::int64_t due = timers.NextDueNs(1);
        QVERIFY(due >= before + 300000LL * 1000000 - 100000 && due <= after + 300000LL * 1000000 + 100000);

        int fires = 0;
        timers.SetHandler([&](int) {
            ++fires;
            QThread::usleep(7000); // a slow handler
        });
        const std::int64_t period = 20 * 1000000;
        timers.SetTimer(2, 20);
        const std::int64_t first = timers.NextDueNs(2);
        QTRY_VERIFY_WITH_TIMEOUT(fires >= 4, 5000);
        const std::int64_t next = timers.NextDueNs(2);
        QCOMPARE((next - first) % period, std::int64_t{0}); // on the grid of the set, to the nanosecond
        QVERIFY(next - first >= 4 * period);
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

    // The alarm delay is set again at every crossing of the level: a stream
    // of restarts keeps pushing the expiry on, and only the last one counts.
    void aStreamOfRestartsFiresOnceAfterTheLast()
    {
        QtPanelTimers timers;
        int fires = 0;
        std::int64_t firstFire = 0;
        timers.SetHandler([&](int) {
            if (++fires == 1)
                firstFire = Now();
        });
        QElapsedTimer sinceSet;
        std::int64_t setAt = 0, setUntil = 0;
        for (int i = 0; i < 30; ++i) {
            if (i > 0 && sinceSet.elapsed() > 40)
                QSKIP("the machine was too busy to restart within the period");
            setAt = Now();
            timers.SetTimer(5, 50);
            setUntil = Now();
            sinceSet.start();
            QTest::qWait(5); // the kernel's earlier wake-ups come and go meanwhile
        }
        if (sinceSet.elapsed() > 40)
            QSKIP("the machine was too busy to restart within the period");
        QCOMPARE(fires, 0);
        const std::int64_t due = timers.NextDueNs(5);
        QVERIFY(due >= setAt + 50 * 1000000 && due <= setUntil + 50 * 1000000);
        QTRY_VERIFY_WITH_TIMEOUT(fires >= 1, 2000); // it repeats: a busy machine may let two go by
        QVERIFY(firstFire >= setAt + 50 * 1000000);
        timers.KillTimer(5);
        const int killedAt = fires;
        QTest::qWait(120);
        QCOMPARE(fires, killedAt);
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

    // A process out of descriptors gets no kernel timer; under a time-faking
    // preload or in a restricted container it gets one that refuses to be
    // armed (here a descriptor that is no timer at all, as the kernel then
    // says EINVAL). Either way the alarm delay must still expire, repeat and be
    // killed, on the toolkit's timer.
    void runsWithoutAKernelTimer_data()
    {
        QTest::addColumn<int>("maker");
        QTest::newRow("no descriptor") << 0;
        QTest::newRow("cannot be armed") << 1;
    }
    void runsWithoutAKernelTimer()
    {
        QFETCH(int, maker);
        const QtPanelTimers::KernelTimerMaker makers[] = {
            +[]() -> int {
                errno = EMFILE;
                return -1;
            },
            +[]() -> int { return eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); },
        };
        QtPanelTimers timers(makers[maker]);
        int fires = 0;
        timers.SetHandler([&](int id) {
            QCOMPARE(id, 4);
            if (++fires == 2)
                timers.KillTimer(4);
        });
        timers.SetTimer(4, 10);
        QCOMPARE(timers.RunningPeriod(4), 10);
        QTRY_COMPARE_WITH_TIMEOUT(fires, 2, 2000);
        QCOMPARE(timers.RunningPeriod(4), -1);
        QTest::qWait(40);
        QCOMPARE(fires, 2);
    }
};

QTEST_GUILESS_MAIN(PanelTimersTest)
#include "PanelTimersTest.moc"
