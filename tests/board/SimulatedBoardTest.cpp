// The simulated board as the library's callers see it: what it reports and
// on which thread, attach and detach, output 0, the trace replay and the
// generators, and its close.
#include "support/BoardTesting.h"

#include "backends/board/sim/InputGenerators.h"
#include "backends/board/sim/SimulatedBoard.h"

#include <QCoreApplication>
#include <QTest>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace nimbrel;
using namespace nimbrel::phidget;
using namespace nimbrel::testing;

namespace {

using Events = std::vector<std::string>;

// The program's side: writes down every handler call and the thread it ran on.
class Listener {
public:
    // Hands over the events and leaves the list empty, so each check sees only what came since the
    // last Take. The lock is needed because the board's thread may be adding at the same moment.
    Events Take()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_events, {});
    }
    // Also true when no handler has run at all, so it means something only after events were seen.
    bool OnlyOtherThreads() const { return !m_onCallerThread.load(); }
    long AfterClose() const { return m_afterClose.load(); }
    // Set by the test once the close has returned, and cleared before the board is opened again.
    void Closed(bool closed) { m_closed = closed; }
    // Slow handlers keep the board's thread inside its handlers most of the time.
    void SetSlow(bool slow) { m_slow = slow; }
    // Counts calls since the listener was made; Take does not reset it.
    long Count() const { return m_count.load(); }

    // The library calls plain functions, so these static ones get the listener back from the
    // pointer given when they were registered.
    static int Attach(CPhidgetHandle, void* self) { return Of(self).Add("attach"); }
    static int Detach(CPhidgetHandle, void* self) { return Of(self).Add("detach"); }
    static int Sensor(CPhidgetInterfaceKitHandle, void* self, int index, int value)
    {
        return Of(self).Add("sensor " + std::to_string(index) + " " + std::to_string(value));
    }

private:
    static Listener& Of(void* self) { return *static_cast<Listener*>(self); }
    // The count rises before the sleep and the event is stored after it, so Count can run ahead of
    // what Take returns. The sleep comes before the lock, so that a slow handler does not hold up
    // Take.
    int Add(std::string what)
    {
        if (std::this_thread::get_id() == m_caller)
            m_onCallerThread = true;
        if (m_closed)
            ++m_afterClose;
        ++m_count;
        if (m_slow)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        std::lock_guard lock(m_mutex);
        m_events.push_back(std::move(what));
        return 0;
    }
    std::mutex m_mutex;
    Events m_events;
    // The thread that builds the listener, which is the test's own.
    const std::thread::id m_caller = std::this_thread::get_id();
    std::atomic<bool> m_onCallerThread{false}, m_closed{false}, m_slow{false};
    std::atomic<long> m_afterClose{0}, m_count{0};
};

// A simulated board opened through the library's calls, as the link opens it.
struct OpenBoard {
    // The trace and the handlers are in place before the open, so that the first attach and the
    // readings that follow it are not missed.
    explicit OpenBoard(SimulatedBoard::Options options, std::vector<BoardTraceStep> trace = {}) : board(options)
    {
        board.SetTrace(std::move(trace));
        board.Install();
        CPhidgetInterfaceKit_create(&kit);
        CPhidget_set_OnAttach_Handler(AsPhidget(kit), &Listener::Attach, &listener);
        CPhidget_set_OnDetach_Handler(AsPhidget(kit), &Listener::Detach, &listener);
        CPhidgetInterfaceKit_set_OnSensorChange_Handler(kit, &Listener::Sensor, &listener);
        CPhidget_open(AsPhidget(kit), -1);
    }
    // The close comes before any member is destroyed, so the listener is still there for a handler
    // that runs until then. In the real clock test the kit has already been closed once when this
    // runs.
    ~OpenBoard()
    {
        CPhidget_close(AsPhidget(kit));
        CPhidget_delete(AsPhidget(kit));
    }
    int Wait(int ms) { return CPhidget_waitForAttachment(AsPhidget(kit), ms); }
    int Led(int index, int state) { return CPhidgetInterfaceKit_setOutputState(kit, index, state); }

    SimulatedBoard board;
    Listener listener;
    CPhidgetInterfaceKitHandle kit = nullptr;
};

// Time on the manual clock is moved by AdvanceTo, so the events of a test do not depend on the
// speed of the machine.
SimulatedBoard::Options Manual(bool attached = true, int tickMs = 10)
{
    SimulatedBoard::Options o;
    o.clock = BoardClock::Manual;
    o.attached = attached;
    o.tickMs = tickMs;
    return o;
}

// The position in the list is the input's index: {0, 300} gives "sensor 0 0" and "sensor 1 300".
Events AllInputs(std::initializer_list<int> values)
{
    Events e;
    int i = 0;
    for (int v : values)
        e.push_back("sensor " + std::to_string(i++) + " " + std::to_string(v));
    return e;
}

Events Concat(Events a, const Events& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The changes of one input, in order.
std::vector<int> ValuesOf(int index, const Events& events)
{
    std::vector<int> values;
    // The space at the end keeps index 1 from matching an index such as 10.
    const std::string prefix = "sensor " + std::to_string(index) + " ";
    for (const auto& e : events)
        if (e.rfind(prefix, 0) == 0)
            values.push_back(std::stoi(e.substr(prefix.size())));
    return values;
}

} // namespace

class SimulatedBoardTest : public QObject {
    Q_OBJECT
private slots:
    // An attach is followed by a reading of all eight inputs, even those at 0; after that only
    // changes count. Setting 500 twice gives one event.
    void reportsAChangeOnlyWhenAValueChanges()
    {
        OpenBoard b(Manual());
        QCOMPARE(b.Wait(500), 0);
        QCOMPARE(b.listener.Take(), Concat({"attach"}, AllInputs({0, 0, 0, 0, 0, 0, 0, 0})));

        b.board.SetInput(2, 500);
        b.board.SetInput(2, 500);
        b.board.Settle();
        QCOMPARE(b.listener.Take(), (Events{"sensor 2 500"}));
        b.board.SetInput(2, 500);
        b.board.Settle();
        QCOMPARE(b.listener.Take(), Events{});

        // The board's scale is 0 to 1000 and it has eight inputs.
        b.board.SetInput(2, 1200);
        // Settling between the two values gives 1000 a report of its own before 0 replaces it.
        b.board.Settle();
        b.board.SetInput(2, -5);
        b.board.Settle();
        b.board.SetInput(8, 100);
        // Indexes 8 and -1 lie just outside the inputs 0 to 7 and must leave no event.
        b.board.SetInput(-1, 100);
        b.board.Settle();
        QCOMPARE(b.listener.Take(), (Events{"sensor 2 1000", "sensor 2 0"}));
        QVERIFY(b.listener.OnlyOtherThreads());
    }

    void detachedBoardReportsNothingAndGivesAllReadingsWhenAttached()
    {
        OpenBoard b(Manual(false));
        QVERIFY(b.Wait(500) != 0);
        b.board.SetInput(1, 300);
        b.board.Settle();
        QCOMPARE(b.listener.Take(), Events{});
        // The value is kept while the board is detached, though no handler hears of it.
        QCOMPARE(b.board.Look().values[1], 300);

        b.board.SetAttached(true);
        b.board.Settle();
        QCOMPARE(b.Wait(500), 0);
        QCOMPARE(b.listener.Take(), Concat({"attach"}, AllInputs({0, 300, 0, 0, 0, 0, 0, 0})));

        b.board.SetAttached(false);
        // Set while the board is away, 400 shows up only among the eight readings after the next
        // attach.
        b.board.SetInput(1, 400);
        b.board.Settle();
        b.board.SetAttached(true);
        b.board.Settle();
        QCOMPARE(b.listener.Take(), Concat({"detach", "attach"}, AllInputs({0, 400, 0, 0, 0, 0, 0, 0})));
    }

    // A result of 0 means the request was taken. A refused one, for another output or a detached
    // board, must leave the LED as it was.
    void outputZeroReachesOnlyAnAttachedBoardAndIsLostWithIt()
    {
        OpenBoard b(Manual());
        b.board.Settle();
        QCOMPARE(b.Led(0, 1), 0);
        QVERIFY(b.board.Look().led);
        QVERIFY(b.Led(1, 1) != 0); // the board has output 0 only
        QVERIFY(b.Led(-1, 1) != 0);
        QVERIFY(b.board.Look().led);

        b.board.SetAttached(false);
        b.board.Settle();
        QVERIFY(!b.board.Look().led);
        QVERIFY(b.Led(0, 1) != 0);
        b.board.SetAttached(true);
        b.board.Settle();
        QVERIFY(!b.board.Look().led); // a board plugged in again waits to be asked
        QCOMPARE(b.Led(0, 1), 0);
        QCOMPARE(b.Led(0, 0), 0);
        QVERIFY(!b.board.Look().led);
    }

    void traceIsReplayedFromTheOpenAndItsLastValuesKept()
    {
        using K = BoardTraceStep::Kind;
        // Each step holds its time in milliseconds, its kind and, for a sensor, the input and its
        // value. The step at 0 takes effect before the first readings, so input 0 starts at 100
        // and not at 0 first.
        OpenBoard b(Manual(), {{0, K::Sensor, 0, 100},
                               {10, K::Sensor, 0, 200},
                               {10, K::Sensor, 1, 5},
                               {25, K::Detach},
                               {30, K::Sensor, 0, 300},
                               {40, K::Attach},
                               {50, K::Sensor, 0, 300},
                               {50, K::Sensor, 0, 301}});
        b.board.Settle();
        QCOMPARE(b.listener.Take(), Concat({"attach"}, AllInputs({100, 0, 0, 0, 0, 0, 0, 0})));
        b.board.AdvanceTo(9);
        QCOMPARE(b.listener.Take(), Events{});
        b.board.AdvanceTo(10);
        QCOMPARE(b.listener.Take(), (Events{"sensor 0 200", "sensor 1 5"}));
        // The detach at 25 is reported, but the 300 set at 30 falls in the gap and is only
        // remembered.
        b.board.AdvanceTo(39);
        QCOMPARE(b.listener.Take(), (Events{"detach"}));
        // The attach at 40 reports the remembered 300, and the 5 that input 1 had before the
        // detach. At 50 the repeated 300 is no change, so 301 alone follows.
        b.board.AdvanceTo(50);
        QCOMPARE(b.listener.Take(),
                 Concat(Concat({"attach"}, AllInputs({300, 5, 0, 0, 0, 0, 0, 0})), {"sensor 0 301"}));
        // An hour later nothing more has come: the trace does not start over.
        b.board.AdvanceTo(3600 * 1000);
        QCOMPARE(b.listener.Take(), Events{});
        const auto now = b.board.Look();
        QCOMPARE(now.values[0], 301);
        QCOMPARE(now.values[1], 5);
        QVERIFY(now.attached);
    }

    void dropGeneratorDipsTheInputAtItsRate()
    {
        OpenBoard b(Manual(true, 10));
        b.board.SetInput(3, 800);
        b.board.Settle();
        // Throws away the attach and the first readings, so that only the generator's changes are
        // checked.
        b.listener.Take();
        b.board.SetGenerator(std::make_shared<DropGenerator>(3, 60, 300, 50));
        b.board.AdvanceTo(2500);
        // Each drop goes from 800 to 800 - 300 = 500 and back. Three in 2500 ms fit a rate of 60 a
        // minute, one each second.
        QCOMPARE(ValuesOf(3, b.listener.Take()), (std::vector<int>{500, 800, 500, 800, 500, 800}));

        // Depth past the scale stays on it; no rate, no drops.
        b.board.SetGenerator(std::make_shared<DropGenerator>(3, 60, 2000, 50));
        // The new generator drops within 100 ms of being set, without waiting for the old one's
        // next second. 800 - 2000 would be -1200, which is held at 0.
        b.board.AdvanceTo(2600);
        QCOMPARE(ValuesOf(3, b.listener.Take()), (std::vector<int>{0, 800}));
        b.board.SetGenerator(std::make_shared<DropGenerator>(3, 0, 300, 50));
        b.board.AdvanceTo(10000);
        QCOMPARE(ValuesOf(3, b.listener.Take()), std::vector<int>{});
    }

    void surfaceFallsFromTheValueSetByHandToEmpty()
    {
        OpenBoard b(Manual(true, 10));
        b.board.SetInput(5, 900);
        b.board.Settle();
        b.listener.Take();
        b.board.SetGenerator(std::make_shared<SurfaceFallGenerator>(5, 1000, 100));
        b.board.AdvanceTo(500);
        // Halfway through the 1000 ms, half of the way from 900 to 100 is done: 900 - 400 = 500.
        QCOMPARE(b.board.Look().values[5], 500);
        b.board.AdvanceTo(5000);
        QCOMPARE(b.board.Look().values[5], 100);
        const std::vector<int> fall = ValuesOf(5, b.listener.Take());
        // The fall of 800 over 100 ticks is 8 a tick, so each tick brings a change. After 1000 ms
        // the value rests at 100 and adds none.
        QCOMPARE(fall.size(), std::size_t{100}); // one change every 10 ms tick
        // Read backwards the values must rise, which means the fall never turns upwards.
        QVERIFY(std::is_sorted(fall.rbegin(), fall.rend()));
        QCOMPARE(fall.back(), 100);

        b.board.SetGenerator(nullptr); // back to the value set by hand
        b.board.Settle();
        QCOMPARE(ValuesOf(5, b.listener.Take()), std::vector<int>{900});
    }

    void realClockWaitEndsAtItsTimeAndCloseEndsTheHandlers()
    {
        SimulatedBoard::Options o;
        o.attached = false;
        o.tickMs = 1;
        auto b = std::make_unique<OpenBoard>(o);
        QVERIFY(b->Wait(20) != 0);

        // Set before the attach, so that changes pour in as soon as the board is there.
        b->board.SetGenerator(std::make_shared<SweepGenerator>());
        b->board.SetAttached(true);
        QCOMPARE(b->Wait(2000), 0);
        // Closed in the midst of a batch of changes, a few times over.
        for (int round = 0; round < 5; ++round) {
            // The constructor has opened the board for the first round. Later rounds open the same
            // kit again, with the handlers it already has.
            if (round > 0)
                CPhidget_open(AsPhidget(b->kit), -1);
            b->listener.SetSlow(false);
            const long start = b->listener.Count();
            // A hundred fast calls show that the board is running again after each new open.
            QVERIFY(QTest::qWaitFor([&] { return b->listener.Count() >= start + 100; }, 5000));
            b->listener.SetSlow(true);
            const long slow = b->listener.Count();
            // Calls counted from here on are slow ones. When the second is counted it is about to
            // sleep, so the close is likely to land inside a handler.
            QVERIFY(QTest::qWaitFor([&] { return b->listener.Count() >= slow + 2; }, 5000));
            CPhidget_close(AsPhidget(b->kit));
            // Set only after the close has returned, so a call is counted as late only if it
            // begins after that.
            b->listener.Closed(true);
            QVERIFY(!b->board.Look().open);
            b->board.Settle(); // at once: nothing runs on a closed board
            // A thread still running would show itself within a few handler times.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // The 5 ms above are the time of 25 slow handlers at 200 microseconds each.
            QCOMPARE(b->listener.AfterClose(), 0L);
            // Cleared before the next open, or the calls of the next round would count as late.
            b->listener.Closed(false);
        }
        QVERIFY(b->listener.OnlyOtherThreads());
    }
};

QTEST_GUILESS_MAIN(SimulatedBoardTest)
#include "SimulatedBoardTest.moc"
