/*
 * Plays the vendor's board from a script, with one shared instance behind a table of plain
 * functions. Opening starts a worker thread; each Report call queues a task for it, waits until
 * the handler has run there, and so gives the test a fixed order of events. Closing stops and
 * joins the worker. One mutex guards the state, and it is released before handlers and the
 * observer are called.
 */
#include "support/ScriptedBoard.h"

#include <future>

namespace nimbrel {

using namespace phidget;

namespace {
// Its address serves as the one handle given out. Nothing here reads through it, and as it is
// static, Delete has nothing to free.
char g_handleStorage;
CPhidgetInterfaceKitHandle TheHandle() { return reinterpret_cast<CPhidgetInterfaceKitHandle>(&g_handleStorage); }
} // namespace

struct ScriptedBoardEntry {
    static ScriptedBoard& B() { return ScriptedBoard::Instance(); }
    static int Create(CPhidgetInterfaceKitHandle* phid) { return B().Create(phid); }
    static int SetAttach(CPhidgetHandle, AttachHandlerFn f, void* p)
    {
        std::lock_guard lock(B().m_mutex);
        B().m_handlers.attach = {f, p};
        return 0;
    }
    static int SetDetach(CPhidgetHandle, DetachHandlerFn f, void* p)
    {
        std::lock_guard lock(B().m_mutex);
        B().m_handlers.detach = {f, p};
        return 0;
    }
    static int SetError(CPhidgetHandle, ErrorHandlerFn f, void* p)
    {
        std::lock_guard lock(B().m_mutex);
        B().m_handlers.error = {f, p};
        return 0;
    }
    static int SetSensor(CPhidgetInterfaceKitHandle, SensorChangeHandlerFn f, void* p)
    {
        std::lock_guard lock(B().m_mutex);
        B().m_handlers.sensor = {f, p};
        return 0;
    }
    static int Open(CPhidgetHandle, int) { return B().Open(); }
    static int Wait(CPhidgetHandle, int) { return B().Wait(); }
    static int Output(CPhidgetInterfaceKitHandle, int index, int state) { return B().Output(index, state); }
    static int Close(CPhidgetHandle) { return B().Close(); }
    static int Delete(CPhidgetHandle) { return 0; }
};

namespace {
const BoardBackend kScripted = {
    "scripted",
    ScriptedBoardEntry::Create,
    ScriptedBoardEntry::SetAttach,
    ScriptedBoardEntry::SetDetach,
    ScriptedBoardEntry::SetError,
    ScriptedBoardEntry::SetSensor,
    ScriptedBoardEntry::Open,
    ScriptedBoardEntry::Wait,
    ScriptedBoardEntry::Output,
    ScriptedBoardEntry::Close,
    ScriptedBoardEntry::Delete,
};
} // namespace

ScriptedBoard& ScriptedBoard::Instance()
{
    static ScriptedBoard board;
    return board;
}

const BoardBackend& ScriptedBoard::Backend() const { return kScripted; }

void ScriptedBoard::Reset()
{
    // Close comes before the lock, since it takes the same mutex itself and joins a worker that
    // needs it to finish. The observer is not cleared by a reset, and hears "board close" if the
    // board was open.
    Close();
    std::lock_guard lock(m_mutex);
    m_attachedAtOpen = true;
    m_opens = 0;
    m_state = "never";
    m_ledRequests = 0;
    m_led = "none";
    m_handlers = {};
}

void ScriptedBoard::SetAttachedAtOpen(bool attached)
{
    std::lock_guard lock(m_mutex);
    m_attachedAtOpen = attached;
}

void ScriptedBoard::SetObserver(std::function<void(const std::string&)> observer)
{
    std::lock_guard lock(m_mutex);
    m_observer = std::move(observer);
}

void ScriptedBoard::Notify(const std::string& what)
{
    std::function<void(const std::string&)> observer;
    {
        std::lock_guard lock(m_mutex);
        // The observer is copied under the lock and called without it, so it may ask the board for
        // its state without blocking on the mutex.
        observer = m_observer;
    }
    if (observer)
        observer(what);
}

int ScriptedBoard::Create(CPhidgetInterfaceKitHandle* phid)
{
    *phid = TheHandle();
    return 0;
}

int ScriptedBoard::Open()
{
    bool attached;
    {
        std::lock_guard lock(m_mutex);
        // Opening an open board succeeds but starts no second thread and does not count in
        // m_opens.
        if (m_running)
            return 0;
        ++m_opens;
        m_state = "open";
        m_running = true;
        m_thread = std::thread([this] { Worker(); });
        attached = m_attachedAtOpen;
    }
    Notify("board open");
    // As the vendor's library does, the attach of a board found at open is
    // reported on the board's thread; the open waits for it so runs repeat.
    if (attached)
        ReportAttach();
    return 0;
}

int ScriptedBoard::Wait()
{
    std::lock_guard lock(m_mutex);
    // Answers at once from the flag, whatever time the caller allows: 0 for a board that is there,
    // 1 for one that is not.
    return m_attachedAtOpen ? 0 : 1;
}

int ScriptedBoard::Output(int index, int state)
{
    {
        std::lock_guard lock(m_mutex);
        // Output 0 is the one recorded as the LED; a request for another output succeeds and
        // leaves no trace.
        if (index == 0) {
            ++m_ledRequests;
            m_led = state ? "on" : "off";
        }
    }
    if (index == 0)
        Notify(state ? "led on" : "led off");
    return 0;
}

int ScriptedBoard::Close()
{
    std::thread worker;
    {
        std::lock_guard lock(m_mutex);
        if (!m_running)
            return 0;
        m_running = false;
        m_state = "closed";
        // The thread is moved out under the lock and joined after it is released, because the
        // worker must take the mutex again to see that m_running is false. Close must not be
        // called on the board's own thread, which cannot join itself.
        worker = std::move(m_thread);
        m_cv.notify_all();
    }
    worker.join(); // no handler runs once the close has returned
    {
        std::lock_guard lock(m_mutex);
        m_tasks.clear();
    }
    Notify("board close");
    return 0;
}

void ScriptedBoard::Worker()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_cv.wait(lock, [this] { return !m_running || !m_tasks.empty(); });
        // A stop goes before waiting tasks: once m_running is false, nothing more is taken from
        // the queue.
        if (!m_running)
            return;
        auto task = std::move(m_tasks.front());
        m_tasks.pop_front();
        // The task runs unlocked because it fetches the handlers through Handlers(), which takes
        // this same mutex.
        lock.unlock();
        task();
        lock.lock();
    }
}

// Must be called from another thread than the board's: the wait at the end would otherwise hold up
// the only thread that can run the task.
void ScriptedBoard::RunOnBoardThread(std::function<void()> task)
{
    std::promise<void> done;
    auto future = done.get_future();
    {
        std::lock_guard lock(m_mutex);
        if (!m_running)
            return; // nothing is delivered while the board is not open
        // Both captures are references to this call's own variables, which stay alive because the
        // call waits until the task has set `done`.
        m_tasks.push_back([&task, &done] {
            task();
            done.set_value();
        });
        m_cv.notify_all();
    }
    future.wait();
}

phidget::RegisteredHandlers ScriptedBoard::Handlers() const
{
    std::lock_guard lock(m_mutex);
    return m_handlers;
}

// The handlers are called without the board's lock, as the vendor's library
// calls them: a handler may call back into the board.
void ScriptedBoard::ReportSensor(int index, int value)
{
    // The handler is looked up when the task runs, not when it is queued. Handlers() returns a
    // copy, so the lock is already free during the call.
    RunOnBoardThread([this, index, value] { Handlers().sensor.Call(TheHandle(), index, value); });
}

void ScriptedBoard::ReportAttach()
{
    RunOnBoardThread([this] { Handlers().attach.Call(AsPhidget(TheHandle())); });
}

void ScriptedBoard::ReportDetach()
{
    RunOnBoardThread([this] { Handlers().detach.Call(AsPhidget(TheHandle())); });
}

void ScriptedBoard::ReportError(int code, const char* text)
{
    // Only the pointer to the text is captured; it need be valid no longer than this call, which
    // returns after the handler.
    RunOnBoardThread([this, code, text] { Handlers().error.Call(AsPhidget(TheHandle()), code, text); });
}

int ScriptedBoard::Opens() const
{
    std::lock_guard lock(m_mutex);
    return m_opens;
}
std::string ScriptedBoard::State() const
{
    std::lock_guard lock(m_mutex);
    return m_state;
}
int ScriptedBoard::LedRequests() const
{
    std::lock_guard lock(m_mutex);
    return m_ledRequests;
}
std::string ScriptedBoard::Led() const
{
    std::lock_guard lock(m_mutex);
    return m_led;
}
void ScriptedBoard::ResetCounts()
{
    std::lock_guard lock(m_mutex);
    // Only the number of requests starts again; the LED's last state and the count of opens are
    // kept.
    m_ledRequests = 0;
}

} // namespace nimbrel
