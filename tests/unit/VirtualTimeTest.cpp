// The virtual timers every other test stands on: order, repetition, restart, kill.
#include "support/VirtualTime.h"

#include <QTest>

#include <utility>
#include <vector>

using namespace nimbrel;

class VirtualTimeTest : public QObject {
    Q_OBJECT
private slots:
    void firesInOrderOfDueTimeThenId()
    {
        VirtualClock clock;
        auto timers = clock.MakeTimers();
        std::vector<std::pair<long long, int>> fired;
        timers->SetHandler([&](int id) { fired.emplace_back(clock.NowMs(), id); });
        // Set in neither id nor due order, so the result cannot come from the order of the calls.
        timers->SetTimer(4, 300);
        timers->SetTimer(3, 200);
        timers->SetTimer(1, 300);
        clock.Advance(650);
        // Timer 3 is due at 200, 400 and 600, timers 1 and 4 at 300 and 600. At 600 all three tie
        // and go by id; the next expiry, at 800, lies beyond 650.
        const std::vector<std::pair<long long, int>> want = {{200, 3}, {300, 1}, {300, 4}, {400, 3},
                                                             {600, 1}, {600, 3}, {600, 4}};
        QCOMPARE(fired, want);
        // The clock ends at the requested time, not at the last expiry, 600.
        QCOMPARE(clock.NowMs(), 650);
    }

    void settingARunningTimerRestartsItsPeriod()
    {
        VirtualClock clock;
        auto timers = clock.MakeTimers();
        std::vector<long long> fired;
        timers->SetHandler([&](int) { fired.push_back(clock.NowMs()); });
        timers->SetTimer(3, 3000);
        clock.Advance(2000);
        // Set again at 2000, the timer moves from 3000 to 5000. The next advance ends at 6000,
        // before the following expiry at 8000, so it fires once.
        timers->SetTimer(3, 3000);
        clock.Advance(4000);
        QCOMPARE(fired, (std::vector<long long>{5000}));
        QCOMPARE(timers->RunningPeriod(3), 3000);
    }

    void killedTimerNeverFiresAndAHandlerMayKillItself()
    {
        VirtualClock clock;
        auto timers = clock.MakeTimers();
        int fires = 0;
        timers->SetHandler([&](int id) {
            ++fires;
            // This erases the very entry Advance() is firing, so Advance() must not touch that
            // timer once the handler has returned.
            timers->KillTimer(id);
        });
        timers->SetTimer(1, 100);
        timers->SetTimer(2, 100);
        timers->KillTimer(2);
        clock.Advance(1000);
        // Without the kill, timer 1 would have fired ten times by 1000.
        QCOMPARE(fires, 1);
        QCOMPARE(timers->RunningPeriod(1), -1);
        QCOMPARE(timers->RunningPeriod(2), -1);
    }

    void zeroPeriodFiresOnceInEachAdvance()
    {
        VirtualClock clock;
        auto timers = clock.MakeTimers();
        int fires = 0;
        timers->SetHandler([&](int) { ++fires; });
        timers->SetTimer(1, 0);
        clock.Advance(0);
        QCOMPARE(fires, 1);
        // Ten milliseconds still give a single expiry: a zero period counts calls, not time.
        clock.Advance(10);
        QCOMPARE(fires, 2);
    }

    void timersOfADestroyedSetAreForgotten()
    {
        VirtualClock clock;
        int fires = 0;
        {
            // The set dies before the clock moves; had it stayed registered, Advance() would
            // follow a dangling pointer.
            auto timers = clock.MakeTimers();
            timers->SetHandler([&](int) { ++fires; });
            timers->SetTimer(1, 10);
        }
        clock.Advance(100);
        QCOMPARE(fires, 0);
    }
};

QTEST_GUILESS_MAIN(VirtualTimeTest)
#include "VirtualTimeTest.moc"
