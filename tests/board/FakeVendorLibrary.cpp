// A stand-in for the vendor's InterfaceKit library, built by the tests under
// the vendor's soname so that the program's run-time loading reaches it. It
// attaches a board a set time after the open, then sends sensor changes from
// a thread of its own until the close, and writes down every call made of it.
// The tests steer it and read it through the fakeboard_* functions, which they
// find in the already loaded library.
//
// Built with FAKE_BOARD_WITHOUT_DELETE it lacks one of the entry points.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace {

// The library's handler signatures, in plain C pointers.
using AttachFn = int (*)(void* handle, void* user);
using ErrorFn = int (*)(void* handle, void* user, int code, const char* text);
using SensorFn = int (*)(void* handle, void* user, int index, int value);

constexpr int kInputs = 8;
constexpr auto kStreamPeriod = std::chrono::microseconds(500);

struct Kit {
    AttachFn onAttach = nullptr;
    void* attachUser = nullptr;
    AttachFn onDetach = nullptr;
    void* detachUser = nullptr;
    ErrorFn onError = nullptr;
    void* errorUser = nullptr;
    SensorFn onSensor = nullptr;
    void* sensorUser = nullptr;
};

struct Fake {
    std::mutex mutex;
    std::condition_variable wake;    // the fake's thread waits here
    std::condition_variable changed; // callers wait here
    std::string log;
    int attachAfterMs = 0; // -1: no board until told
    Kit* kit = nullptr;
    std::thread thread;
    bool running = false;
    bool attached = false;
    bool streaming = true;
    bool inHandler = false;
    std::deque<std::string> orders;
    std::uint64_t ordersDone = 0, ordersGiven = 0;
    int last[kInputs] = {};
    long sensorCalls = 0;
    bool closeReturned = false;
    long callsAfterClose = 0;
};

Fake& F()
{
    static Fake fake;
    return fake;
}

std::string Ptr(const void* p)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%p", p);
    return buf;
}

void Log(const std::string& line)
{
    std::lock_guard lock(F().mutex);
    F().log += line;
    F().log += '\n';
}

// Runs one handler without the lock, as the real library has to.
template <typename Call>
void Invoke(std::unique_lock<std::mutex>& lock, Call call)
{
    Fake& f = F();
    if (f.closeReturned)
        ++f.callsAfterClose;
    f.inHandler = true;
    lock.unlock();
    call();
    lock.lock();
    f.inHandler = false;
    f.changed.notify_all();
}

void Obey(std::unique_lock<std::mutex>& lock, const std::string& order)
{
    Fake& f = F();
    Kit* k = f.kit;
    if (order == "attach" || order == "detach") {
        f.attached = order == "attach";
        AttachFn fn = f.attached ? k->onAttach : k->onDetach;
        void* user = f.attached ? k->attachUser : k->detachUser;
        if (fn)
            Invoke(lock, [&] { fn(k, user); });
        f.log += order + " handler\n";
    } else if (order == "error") {
        if (k->onError)
            Invoke(lock, [&] { k->onError(k, k->errorUser, 13, "fake error report"); });
        f.log += "error handler\n";
    }
}

void Thread()
{
    Fake& f = F();
    std::unique_lock lock(f.mutex);
    const auto openedAt = std::chrono::steady_clock::now();
    long step = 0;
    while (f.running) {
        if (!f.orders.empty()) {
            const std::string order = f.orders.front();
            f.orders.pop_front();
            Obey(lock, order);
            ++f.ordersDone;
            f.changed.notify_all();
            continue;
        }
        if (!f.attached && f.attachAfterMs >= 0 &&
            std::chrono::steady_clock::now() >= openedAt + std::chrono::milliseconds(f.attachAfterMs)) {
            f.attachAfterMs = -1; // one attach of its own; later ones come by order
            f.attached = true;
            if (f.kit->onAttach)
                Invoke(lock, [&] { f.kit->onAttach(f.kit, f.kit->attachUser); });
            f.log += "attach handler\n";
            continue;
        }
        if (f.attached && f.streaming && f.kit->onSensor) {
            const int index = static_cast<int>(step % kInputs);
            const int value = static_cast<int>((step * 37 + index * 101) % 1001);
            ++step;
            f.last[index] = value;
            ++f.sensorCalls;
            Kit* k = f.kit;
            Invoke(lock, [&] { k->onSensor(k, k->sensorUser, index, value); });
        }
        f.wake.wait_for(lock, kStreamPeriod);
    }
}

// Writes down one handler registration and keeps it.
int Register(const char* what, void* handle, void* fn, void* user, void (*store)(Kit*, void*, void*))
{
    Log(std::string(what) + " " + Ptr(handle) + " " + Ptr(fn) + " " + Ptr(user));
    std::lock_guard lock(F().mutex);
    store(static_cast<Kit*>(handle), fn, user);
    return 0;
}

} // namespace

// ---- The library's entry points ----

extern "C" {

int CPhidgetInterfaceKit_create(void** handle)
{
    auto* kit = new Kit;
    *handle = kit;
    Log("CPhidgetInterfaceKit_create " + Ptr(kit));
    return 0;
}

int CPhidget_set_OnAttach_Handler(void* handle, AttachFn fn, void* user)
{
    return Register("CPhidget_set_OnAttach_Handler", handle, reinterpret_cast<void*>(fn), user,
                    [](Kit* k, void* f, void* u) {
                        k->onAttach = reinterpret_cast<AttachFn>(f);
                        k->attachUser = u;
                    });
}

int CPhidget_set_OnDetach_Handler(void* handle, AttachFn fn, void* user)
{
    return Register("CPhidget_set_OnDetach_Handler", handle, reinterpret_cast<void*>(fn), user,
                    [](Kit* k, void* f, void* u) {
                        k->onDetach = reinterpret_cast<AttachFn>(f);
                        k->detachUser = u;
                    });
}

int CPhidget_set_OnError_Handler(void* handle, ErrorFn fn, void* user)
{
    return Register("CPhidget_set_OnError_Handler", handle, reinterpret_cast<void*>(fn), user,
                    [](Kit* k, void* f, void* u) {
                        k->onError = reinterpret_cast<ErrorFn>(f);
                        k->errorUser = u;
                    });
}

int CPhidgetInterfaceKit_set_OnSensorChange_Handler(void* handle, SensorFn fn, void* user)
{
    return Register("CPhidgetInterfaceKit_set_OnSensorChange_Handler", handle, reinterpret_cast<void*>(fn), user,
                    [](Kit* k, void* f, void* u) {
                        k->onSensor = reinterpret_cast<SensorFn>(f);
                        k->sensorUser = u;
                    });
}

int CPhidget_open(void* handle, int serial)
{
    Log("CPhidget_open " + Ptr(handle) + " " + std::to_string(serial));
    Fake& f = F();
    std::lock_guard lock(f.mutex);
    if (f.running)
        return 1;
    f.kit = static_cast<Kit*>(handle);
    f.running = true;
    f.closeReturned = false;
    f.thread = std::thread(Thread);
    return 0;
}

int CPhidget_waitForAttachment(void* handle, int ms)
{
    Log("CPhidget_waitForAttachment " + Ptr(handle) + " " + std::to_string(ms));
    Fake& f = F();
    std::unique_lock lock(f.mutex);
    if (f.attachAfterMs < 0)
        return f.attached ? 0 : 1; // nobody is kept waiting for a board that is not there
    f.changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return f.attached; });
    return f.attached ? 0 : 1;
}

int CPhidgetInterfaceKit_setOutputState(void* handle, int index, int state)
{
    Log("CPhidgetInterfaceKit_setOutputState " + Ptr(handle) + " " + std::to_string(index) + " " +
        std::to_string(state));
    return 0;
}

int CPhidget_close(void* handle)
{
    Log("CPhidget_close " + Ptr(handle));
    Fake& f = F();
    std::thread worker;
    {
        std::lock_guard lock(f.mutex);
        f.running = false;
        worker = std::move(f.thread);
        f.wake.notify_all();
    }
    if (worker.joinable())
        worker.join();
    std::lock_guard lock(f.mutex);
    f.closeReturned = true;
    f.attached = false;
    f.log += "close returned\n";
    return 0;
}

#ifndef FAKE_BOARD_WITHOUT_DELETE
int CPhidget_delete(void* handle)
{
    Log("CPhidget_delete " + Ptr(handle));
    delete static_cast<Kit*>(handle);
    return 0;
}
#endif

// ---- For the tests ----

// Forgets every call; the next open attaches after `attachAfterMs` (-1: only when told).
void fakeboard_reset(int attachAfterMs)
{
    Fake& f = F();
    std::lock_guard lock(f.mutex);
    f.log.clear();
    f.attachAfterMs = attachAfterMs;
    f.attached = false;
    f.streaming = true;
    f.sensorCalls = 0;
    f.callsAfterClose = 0;
    for (int& v : f.last)
        v = 0;
}

// "attach", "detach" or "error", done on the fake's thread; returns once its handler has returned.
void fakeboard_order(const char* order)
{
    Fake& f = F();
    std::unique_lock lock(f.mutex);
    if (!f.running)
        return;
    f.orders.emplace_back(order);
    const std::uint64_t mine = ++f.ordersGiven;
    f.wake.notify_all();
    f.changed.wait(lock, [&] { return f.ordersDone >= mine || !f.running; });
}

// Stops or resumes the sensor stream; a stop returns once no sensor handler runs.
void fakeboard_stream(int on)
{
    Fake& f = F();
    std::unique_lock lock(f.mutex);
    f.streaming = on != 0;
    f.wake.notify_all();
    f.changed.wait(lock, [&] { return !f.inHandler; });
}

// The calls made of the library so far, one a line, with what its thread did.
const char* fakeboard_log()
{
    static std::string copy;
    std::lock_guard lock(F().mutex);
    copy = F().log;
    return copy.c_str();
}

int fakeboard_last_value(int index)
{
    std::lock_guard lock(F().mutex);
    return index >= 0 && index < kInputs ? F().last[index] : -1;
}

long fakeboard_sensor_calls()
{
    std::lock_guard lock(F().mutex);
    return F().sensorCalls;
}

long fakeboard_calls_after_close()
{
    std::lock_guard lock(F().mutex);
    return F().callsAfterClose;
}

} // extern "C"
