/*
 * Stands in for the board library in memory: a table of static entry points turns each handle back
 * into the board object and calls it. Controls and library calls change the state under one mutex;
 * those that need the board's thread raise m_asked and wake it. The thread then plays trace steps
 * and generator ticks in order of time, compares the wanted state with what was last reported, and
 * calls the handlers for the differences with the mutex released. Settle() waits on the same
 * counters until m_done has caught up. A board must be installed before Create can hand it out.
 */
#include "backends/board/sim/SimulatedBoard.h"

#include <algorithm>
#include <atomic>

#include <pthread.h>

namespace nimbrel {

using namespace phidget;

namespace {

// Results the library's callers may see; the program looks only at the wait's.
constexpr int kOk = 0;
constexpr int kNoBoard = 1;
constexpr int kTimedOut = 2;
constexpr int kNotAttached = 3;
constexpr int kOutOfRange = 4;
constexpr int kBusy = 5;

// Most ticks a late board's thread makes up for; beyond that it skips ahead,
// so a process stopped for minutes does not replay them all at once.
constexpr std::int64_t kMostTicksMadeUp = 1000;

// The board that Create hands out, not owned here. It is atomic because Create reads it without
// holding any board's mutex.
std::atomic<SimulatedBoard*> g_installed{nullptr};

int WithinScale(int value) { return std::clamp(value, 0, kBoardMaxValue); }

class StepList final : public BoardTraceSource {
public:
    // The steps stay in the order given. RunUntil looks only at the head of the trace, so with
    // steps at 100 and then 50 the second waits behind the first and plays right after it.
    explicit StepList(std::vector<BoardTraceStep> steps) : m_steps(std::move(steps)) {}
    bool Next(BoardTraceStep& step) override
    {
        if (m_next >= m_steps.size())
            return false;
        step = m_steps[m_next++];
        return true;
    }
    void Rewind() override { m_next = 0; }

private:
    std::vector<BoardTraceStep> m_steps;
    std::size_t m_next = 0;
};

} // namespace

// The library's entry points. The handle of the simulated board is the board itself.
struct SimulatedBoardEntry {
    static SimulatedBoard* Of(CPhidgetHandle h) { return reinterpret_cast<SimulatedBoard*>(h); }
    static SimulatedBoard* Of(CPhidgetInterfaceKitHandle h) { return reinterpret_cast<SimulatedBoard*>(h); }

    static int Create(CPhidgetInterfaceKitHandle* phid)
    {
        // With no board installed the caller gets a null handle as well as kNoBoard, and the
        // entries below answer that null handle with kNoBoard again.
        SimulatedBoard* board = g_installed.load();
        if (!phid)
            return kOutOfRange;
        *phid = reinterpret_cast<CPhidgetInterfaceKitHandle>(board);
        return board ? kOk : kNoBoard;
    }
    // The member pointer picks the slot, so one body serves the attach, detach and sensor
    // handlers. Function and context are replaced together under the lock, so Deliver never copies
    // a new function with an old context.
    template <typename Fn>
    static int Register(SimulatedBoard* b, RegisteredHandler<Fn> RegisteredHandlers::*slot, Fn f, void* ctx)
    {
        if (!b)
            return kNoBoard;
        std::lock_guard lock(b->m_mutex);
        b->m_handlers.*slot = {f, ctx};
        return kOk;
    }
    static int SetAttach(CPhidgetHandle h, AttachHandlerFn f, void* ctx)
    {
        return Register(Of(h), &RegisteredHandlers::attach, f, ctx);
    }
    static int SetDetach(CPhidgetHandle h, DetachHandlerFn f, void* ctx)
    {
        return Register(Of(h), &RegisteredHandlers::detach, f, ctx);
    }
    // The simulated board has no errors to report.
    static int SetError(CPhidgetHandle h, ErrorHandlerFn, void*) { return Of(h) ? kOk : kNoBoard; }
    static int SetSensor(CPhidgetInterfaceKitHandle h, SensorChangeHandlerFn f, void* ctx)
    {
        return Register(Of(h), &RegisteredHandlers::sensor, f, ctx);
    }
    static int Open(CPhidgetHandle h, int) { return Of(h) ? Of(h)->Open() : kNoBoard; }
    static int Wait(CPhidgetHandle h, int ms) { return Of(h) ? Of(h)->WaitForAttachment(ms) : kNoBoard; }
    static int Output(CPhidgetInterfaceKitHandle h, int index, int state)
    {
        return Of(h) ? Of(h)->SetOutput(index, state) : kNoBoard;
    }
    static int Close(CPhidgetHandle h) { return Of(h) ? Of(h)->Close() : kNoBoard; }
    static int Delete(CPhidgetHandle h)
    {
        if (!Of(h))
            return kNoBoard;
        // Drops the handlers but frees nothing: the board belongs to whoever constructed it, and a
        // later Create returns it again while it is installed.
        Of(h)->Forget();
        return kOk;
    }
};

namespace {
// The entries are matched by position, so their order must follow the members of BoardBackend.
const BoardBackend kSimulated = {
    "sim",
    SimulatedBoardEntry::Create,
    SimulatedBoardEntry::SetAttach,
    SimulatedBoardEntry::SetDetach,
    SimulatedBoardEntry::SetError,
    SimulatedBoardEntry::SetSensor,
    SimulatedBoardEntry::Open,
    SimulatedBoardEntry::Wait,
    SimulatedBoardEntry::Output,
    SimulatedBoardEntry::Close,
    SimulatedBoardEntry::Delete,
};
} // namespace

SimulatedBoard::SimulatedBoard(Options options) : m_options(options), m_plugged(options.attached)
{
    // One pass of Reconcile queues at most nine events, an attach or detach and eight readings, so
    // these 16 places are never outgrown.
    m_events.reserve(std::size_t{2} * kBoardInputs);
}

SimulatedBoard::~SimulatedBoard()
{
    Close();
    SimulatedBoard* self = this;
    // Clears the pointer only if it still names this board; a board installed later stays in
    // place.
    g_installed.compare_exchange_strong(self, nullptr);
}

const BoardBackend& SimulatedBoard::Backend() { return kSimulated; }

void SimulatedBoard::Install()
{
    // The board is published before the table is handed over, so a Create that comes through the
    // table finds it.
    g_installed.store(this);
    UseBackend(&kSimulated);
}

// ---- Controls ----

void SimulatedBoard::SetInput(int index, int value)
{
    if (index < 0 || index >= kBoardInputs)
        return;
    std::lock_guard lock(m_mutex);
    m_manual[index] = WithinScale(value);
    // Counting the request lets the sleeping thread tell it from a spurious wakeup, and lets
    // Settle() know when it has been dealt with.
    ++m_asked;
    m_wake.notify_all();
}

void SimulatedBoard::SetAttached(bool attached)
{
    std::lock_guard lock(m_mutex);
    // Only the cable changes here; the report follows in Reconcile. Out and in again before the
    // thread has looked leaves no difference, so no handler is called.
    m_plugged = attached;
    ++m_asked;
    m_wake.notify_all();
}

void SimulatedBoard::SetGenerator(std::shared_ptr<const InputGenerator> generator)
{
    std::lock_guard lock(m_mutex);
    m_generator = std::move(generator);
    // The first tick is due at once. On a closed board the start is 0, which Open() sets again, so
    // the generator then counts from the open.
    m_generatorStart = m_running ? Now() : 0;
    m_nextTick = m_generatorStart;
    ++m_asked;
    m_wake.notify_all();
}

void SimulatedBoard::SetTrace(std::vector<BoardTraceStep> steps)
{
    SetTraceSource(std::make_unique<StepList>(std::move(steps)));
}

void SimulatedBoard::SetTraceSource(std::unique_ptr<BoardTraceSource> source)
{
    std::lock_guard lock(m_mutex);
    m_trace = std::move(source);
    m_traceDue = false; // an open board starts it at its next open
}

void SimulatedBoard::AdvanceTo(std::int64_t ms)
{
    {
        std::lock_guard lock(m_mutex);
        // Time never runs backwards: AdvanceTo(500) followed by AdvanceTo(200) stays at 500. On
        // the real clock the call only settles.
        if (m_options.clock == BoardClock::Manual)
            m_manualNow = std::max(m_manualNow, ms);
    }
    Settle();
}

void SimulatedBoard::Settle()
{
    std::unique_lock lock(m_mutex);
    // A handler that calls this runs on the board's thread, which would otherwise wait for itself
    // for ever.
    if (!m_running || std::this_thread::get_id() == m_thread.get_id())
        return;
    // A ticket for this request. If m_asked goes from 4 to 5 while the thread is still working on
    // 4, it finishes with m_done at 4, sees the newer number, runs again and releases this wait at
    // 5.
    const std::uint64_t mine = ++m_asked;
    m_wake.notify_all();
    m_change.wait(lock, [&] { return !m_running || m_done >= mine; });
}

SimulatedBoard::Snapshot SimulatedBoard::Look() const
{
    std::lock_guard lock(m_mutex);
    Snapshot s;
    s.manual = m_manual;
    s.values = m_values;
    s.open = m_running;
    s.plugged = m_plugged;
    s.attached = m_attachReported;
    s.led = m_led;
    s.nowMs = m_running ? Now() : 0;
    return s;
}

// ---- The library's calls ----

int SimulatedBoard::Open()
{
    // Held until the thread has been started: Worker needs the same lock to begin, so m_thread is
    // assigned before any handler can compare thread ids with it.
    std::lock_guard lock(m_mutex);
    if (m_running)
        return kBusy;
    m_running = true;
    m_openedAt = std::chrono::steady_clock::now();
    m_manualNow = 0;
    if (m_trace)
        m_trace->Rewind();
    TakeNextStep();
    m_generatorStart = 0;
    m_nextTick = 0;
    m_attachReported = false;
    // kUnknown is -1, outside the scale, so any reading differs from it and gets reported, 0
    // included.
    m_reported.fill(kUnknown);
    m_led = false;
    // Returns without waiting: an attached board is reported by its thread.
    m_thread = std::thread([this] { Worker(); });
    return kOk;
}

int SimulatedBoard::WaitForAttachment(int ms)
{
    if (m_options.clock == BoardClock::Manual) {
        Settle(); // time stands still on this clock: the wait sees the board as it is
        std::lock_guard lock(m_mutex);
        return m_attachReported ? kOk : kTimedOut;
    }
    std::unique_lock lock(m_mutex);
    // Zero or a negative time checks once without sleeping. Closing the board ends the wait early,
    // and the result is then kTimedOut.
    m_change.wait_for(lock, std::chrono::milliseconds(std::max(ms, 0)),
                      [this] { return m_attachReported || !m_running; });
    return m_attachReported ? kOk : kTimedOut;
}

int SimulatedBoard::SetOutput(int index, int state)
{
    if (index != 0)
        return kOutOfRange;
    std::lock_guard lock(m_mutex);
    // A request refused here is not remembered; the caller has to ask again after the attach.
    if (!m_running || !m_attachReported)
        return kNotAttached;
    m_led = state != 0;
    return kOk;
}

int SimulatedBoard::Close()
{
    std::thread worker;
    {
        std::lock_guard lock(m_mutex);
        if (!m_running)
            return kOk;
        if (std::this_thread::get_id() == m_thread.get_id())
            return kBusy; // a handler cannot wait for its own thread
        m_running = false;
        // The thread object is moved out so that the join happens without the lock, which the
        // worker needs in order to see m_running and leave.
        worker = std::move(m_thread);
        m_wake.notify_all();
        m_change.notify_all();
    }
    worker.join(); // the handler under way, if any, has returned: none runs again
    std::lock_guard lock(m_mutex);
    // Closing clears the attachment without queuing a detach, so the detach handler is not called
    // for it.
    m_attachReported = false;
    m_led = false;
    return kOk;
}

void SimulatedBoard::Forget()
{
    std::lock_guard lock(m_mutex);
    m_handlers = {};
}

// ---- The board's thread ----

std::int64_t SimulatedBoard::Now() const
{
    // Callers hold the lock, as Open() and AdvanceTo() change the times read here.
    if (m_options.clock == BoardClock::Manual)
        return m_manualNow;
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now() - m_openedAt).count();
}

// Gives the earlier of the next trace step and the next tick; `due` is left alone when the result
// is false.
bool SimulatedBoard::NextDue(std::int64_t& due) const
{
    bool any = false;
    if (m_traceDue) {
        due = m_traceStep.ms;
        any = true;
    }
    if (m_generator && (!any || m_nextTick < due)) {
        due = m_nextTick;
        any = true;
    }
    return any;
}

void SimulatedBoard::Worker()
{
    // The name has 15 characters, the longest Linux accepts; a longer one would be refused and not
    // set.
    pthread_setname_np(pthread_self(), "simulated-board"); // so it shows by name in top and debuggers
    std::unique_lock lock(m_mutex);
    while (m_running) {
        // Read before the run, because RunUntil releases the lock around handlers: a request
        // arriving meanwhile gets a higher number and is not marked done by this pass.
        const std::uint64_t asked = m_asked;
        RunUntil(lock, Now());
        if (!m_running)
            break;
        m_done = asked;
        m_change.notify_all();
        if (m_asked != asked)
            continue; // asked again while the handlers ran
        const auto woken = [&] { return !m_running || m_asked != asked; };
        std::int64_t due = 0;
        // Only the real clock needs a timed sleep. On the manual one time moves through
        // AdvanceTo(), whose Settle() wakes the thread.
        if (m_options.clock == BoardClock::Real && NextDue(due))
            m_wake.wait_until(lock, m_openedAt + std::chrono::milliseconds(due), woken);
        else
            m_wake.wait(lock, woken);
    }
}

void SimulatedBoard::RunUntil(std::unique_lock<std::mutex>& lock, std::int64_t now)
{
    // A tick of at least 1 ms, or m_nextTick would never pass `now` and the loop below would not
    // end.
    const std::int64_t tick = std::max(m_options.tickMs, 1);
    // With a tick of 8 ms the limit is 8000 ms: a generator further behind goes straight to `now`,
    // also after one long AdvanceTo(). Trace steps are not skipped.
    if (m_generator && now - m_nextTick > kMostTicksMadeUp * tick)
        m_nextTick = now;
    // Trace steps and generator ticks in order of time; each is reported on its own.
    for (;;) {
        const bool step = m_traceDue && m_traceStep.ms <= now;
        const bool ticked = m_generator && m_nextTick <= now;
        if (!step && !ticked)
            break;
        // On a tie the trace step goes first, so the tick at the same moment already sees the
        // value it set.
        if (step && (!ticked || m_traceStep.ms <= m_nextTick)) {
            const BoardTraceStep s = m_traceStep;
            // Fetched before Reconcile can release the lock; afterwards a handler might have put
            // in a new trace, which must not start before the next open.
            TakeNextStep();
            ApplyStep(s);
            Reconcile(lock, s.ms);
        } else {
            const std::int64_t at = m_nextTick;
            // Moved on before the handlers run, so that a generator set meanwhile keeps its own
            // first tick.
            m_nextTick += tick;
            Reconcile(lock, at);
        }
        if (!m_running)
            return;
    }
    Reconcile(lock, now); // what the controls changed
}

void SimulatedBoard::TakeNextStep() { m_traceDue = m_trace && m_trace->Next(m_traceStep); }

void SimulatedBoard::ApplyStep(const BoardTraceStep& step)
{
    switch (step.kind) {
    case BoardTraceStep::Kind::Sensor:
        if (step.index >= 0 && step.index < kBoardInputs)
            m_manual[step.index] = WithinScale(step.value);
        break;
    case BoardTraceStep::Kind::Attach:
        m_plugged = true;
        break;
    case BoardTraceStep::Kind::Detach:
        m_plugged = false;
        break;
    }
}

// Turns the difference between wanted and reported state into events. An attach is queued ahead of
// the readings; after a detach the readings are still worked out for Look(), but none is queued.
void SimulatedBoard::Reconcile(std::unique_lock<std::mutex>& lock, std::int64_t ms)
{
    m_events.clear();
    if (m_plugged != m_attachReported) {
        m_attachReported = m_plugged;
        m_events.push_back({m_attachReported ? BoardTraceStep::Kind::Attach : BoardTraceStep::Kind::Detach, 0, 0});
        if (m_attachReported)
            m_reported.fill(kUnknown); // a board just attached gives all its readings
        else
            m_led = false;
    }
    for (int i = 0; i < kBoardInputs; ++i) {
        int v = m_manual[i];
        // The generator gets time since its own start: given at 2000, it is asked for 16 at board
        // time 2016. Its answer is clamped too, so 1040 reads as 1000.
        if (m_generator)
            v = WithinScale(m_generator->ValueAt(i, ms - m_generatorStart, v));
        m_values[i] = v;
        if (m_attachReported && v != m_reported[i]) {
            m_reported[i] = v;
            m_events.push_back({BoardTraceStep::Kind::Sensor, i, v});
        }
    }
    if (!m_events.empty())
        Deliver(lock);
}

void SimulatedBoard::Deliver(std::unique_lock<std::mutex>& lock)
{
    // A copy, since handlers may be registered or forgotten while the lock is released below.
    const RegisteredHandlers handlers = m_handlers;
    auto* const handle = reinterpret_cast<CPhidgetInterfaceKitHandle>(this);

    lock.unlock(); // the handlers run without the board's lock, as controls may come meanwhile
    // m_events can be walked without the lock because, once the board is built, only its own
    // thread touches it.
    for (const Event& e : m_events) {
        switch (e.kind) {
        case BoardTraceStep::Kind::Attach:
            handlers.attach.Call(AsPhidget(handle));
            break;
        case BoardTraceStep::Kind::Detach:
            handlers.detach.Call(AsPhidget(handle));
            break;
        case BoardTraceStep::Kind::Sensor:
            handlers.sensor.Call(handle, e.index, e.value);
            break;
        }
    }
    lock.lock();
    m_change.notify_all(); // a wait for attachment may be over
}

} // namespace nimbrel
