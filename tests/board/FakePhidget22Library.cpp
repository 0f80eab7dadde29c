// A stand-in for the vendor's current library, phidget22, built by the tests
// under its soname so that the program's run-time loading reaches it. Like
// the real library it has no InterfaceKit: voltage-ratio input channels and
// digital-output channels, each with a dispatch thread of its own that runs
// the channel's handlers, so handlers of different channels run at once. A
// channel reports its ratio every data interval when it has moved by the
// change trigger (every interval at a trigger of 0). Every call made of it is
// written down, one a line, channels named c1, c2, ... in creation order.
//
// The tests steer it through the fake22_* functions, found in the loaded
// library. A program run as a whole process steers it by its environment:
//   FAKE_PHIDGET22_LOG=FILE      each line of the log is also appended to FILE
//   FAKE_PHIDGET22_SCRIPT=R,R,.. input 0 reports these ratios in turn, each
//                                for FAKE_PHIDGET22_STEP_MS (200), the last kept
//
// Built with FAKE22_WITHOUT_TRIGGER it lacks one of the entry points; with
// FAKE22_NEEDS_DEPENDENCY it needs a library of its own (FakeDependency.cpp).
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#ifdef FAKE22_NEEDS_DEPENDENCY
extern "C" int nimbrel_fakeusb_version();
[[maybe_unused]] static const int g_dependencyVersion = nimbrel_fakeusb_version();
#endif

namespace {

using AttachFn = void (*)(void* ch, void* ctx);
using ErrorFn = void (*)(void* ch, void* ctx, int code, const char* text);
using RatioFn = void (*)(void* ch, void* ctx, double ratio);

constexpr int kOutputKey = 8; // the key of a digital output; an input's key is its channel number
constexpr std::uint32_t kMinInterval = 1;

struct Channel {
    int id = 0;
    bool output = false;
    int serial = -1, channel = -1, hubPort = -1, hubPortDevice = 0;
    AttachFn onAttach = nullptr, onDetach = nullptr;
    ErrorFn onError = nullptr;
    RatioFn onRatio = nullptr;
    void *attachCtx = nullptr, *detachCtx = nullptr, *errorCtx = nullptr, *ratioCtx = nullptr;
    std::uint32_t interval = 250; // the library's own until the program sets one
    double trigger = 0;
    double ratio = 0.5;
    double lastSent = NAN;
    bool open = false;
    bool attached = false;
    std::deque<std::function<void(std::unique_lock<std::mutex>&)>> orders;
    std::uint64_t ordersGiven = 0, ordersDone = 0;
    std::thread thread;
    int Key() const { return output ? kOutputKey : (hubPortDevice ? hubPort : channel); }
};

struct Fake {
    std::mutex mutex;
    std::condition_variable wake, changed;
    std::string log;
    std::vector<Channel*> channels;
    int nextId = 1;
    int attachAfterMs = 0;       // after its open; -1: only when told
    unsigned attachMask = 0x1ff; // which keys attach on their own
    bool stream = false;         // every input changes at every interval
    long reports = 0;
    std::int64_t handlerCpuNs = 0; // CPU time spent in the program's ratio handlers
    std::vector<double> script;
    int stepMs = 200;
    std::FILE* logFile = nullptr;

    Fake()
    {
        if (const char* path = std::getenv("FAKE_PHIDGET22_LOG"))
            logFile = std::fopen(path, "a");
        if (const char* s = std::getenv("FAKE_PHIDGET22_SCRIPT")) {
            std::string all = s;
            std::size_t at = 0;
            while (at <= all.size()) {
                const std::size_t end = std::min(all.find(',', at), all.size());
                script.push_back(std::strtod(all.substr(at, end - at).c_str(), nullptr));
                at = end + 1;
            }
        }
        if (const char* ms = std::getenv("FAKE_PHIDGET22_STEP_MS"))
            stepMs = std::atoi(ms);
    }
};

Fake& F()
{
    static Fake fake;
    return fake;
}

// Under the fake's lock.
void LogLocked(const std::string& line)
{
    Fake& f = F();
    f.log += line + '\n';
    if (f.logFile) {
        std::fprintf(f.logFile, "%s\n", line.c_str());
        std::fflush(f.logFile);
    }
}

void Log(const std::string& line)
{
    std::lock_guard lock(F().mutex);
    LogLocked(line);
}

Channel* C(void* ch) { return static_cast<Channel*>(ch); }
std::string Name(void* ch) { return "c" + std::to_string(C(ch)->id); }

[[maybe_unused]] std::string Num(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// Runs a handler without the lock, as the real library has to.
template <typename Call>
void Invoke(std::unique_lock<std::mutex>& lock, Call call)
{
    lock.unlock();
    call();
    lock.lock();
}

void SetAttached(std::unique_lock<std::mutex>& lock, Channel& c, bool on)
{
    if (c.attached == on)
        return;
    c.attached = on;
    c.lastSent = NAN;
    LogLocked((on ? "attach " : "detach ") + Name(&c));
    AttachFn fn = on ? c.onAttach : c.onDetach;
    void* ctx = on ? c.attachCtx : c.detachCtx;
    if (fn)
        Invoke(lock, [&] { fn(&c, ctx); });
    F().changed.notify_all();
}

// Input 0 swings below and above 0.5 at every step, and no ratio of it comes
// again within 600 steps; the others sweep their whole range.
double StreamRatio(const Channel& c, long step)
{
    if (c.channel == 0)
        return static_cast<double>((step % 2 == 0 ? 100 : 600) + (step / 2) % 300) / 1000.0;
    return static_cast<double>((step * 37 + c.channel * 125) % 1001) / 1000.0;
}

std::int64_t ThreadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Reports `ratio` when it has moved by the trigger since the last report.
bool ReportIfMoved(std::unique_lock<std::mutex>& lock, Channel& c, double ratio)
{
    if (!c.attached || c.output || !c.onRatio)
        return false;
    const bool moved = std::isnan(c.lastSent) || std::isnan(ratio) || std::fabs(ratio - c.lastSent) >= c.trigger;
    if (!moved)
        return false;
    c.lastSent = ratio;
    ++F().reports;
    RatioFn fn = c.onRatio;
    void* ctx = c.ratioCtx;
    std::int64_t spent = 0;
    Invoke(lock, [&] {
        const std::int64_t before = ThreadCpuNs();
        fn(&c, ctx, ratio);
        spent = ThreadCpuNs() - before;
    });
    F().handlerCpuNs += spent;
    return true;
}

double ScriptRatio(const Channel& c, std::chrono::steady_clock::time_point attachedAt)
{
    const Fake& f = F();
    if (f.script.empty() || c.Key() != 0 || c.output)
        return c.ratio;
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - attachedAt);
    const auto step = static_cast<std::size_t>(ms.count() / std::max(1, f.stepMs));
    return f.script[std::min(step, f.script.size() - 1)];
}

void ChannelThread(Channel* c)
{
    Fake& f = F();
    std::unique_lock lock(f.mutex);
    const auto openedAt = std::chrono::steady_clock::now();
    auto attachedAt = openedAt;
    const bool attachesItself = f.attachAfterMs >= 0 && (f.attachMask >> c->Key() & 1u);
    bool attachedOnce = false;
    long step = 0;
    while (c->open) {
        if (!c->orders.empty()) {
            auto order = std::move(c->orders.front());
            c->orders.pop_front();
            order(lock);
            ++c->ordersDone;
            f.changed.notify_all();
            continue;
        }
        const auto now = std::chrono::steady_clock::now();
        if (!attachedOnce && attachesItself && now >= openedAt + std::chrono::milliseconds(f.attachAfterMs)) {
            attachedOnce = true;
            attachedAt = now;
            SetAttached(lock, *c, true);
            continue;
        }
        if (c->attached) {
            const double ratio = f.stream ? StreamRatio(*c, step++) : ScriptRatio(*c, attachedAt);
            ReportIfMoved(lock, *c, ratio);
        }
        f.wake.wait_for(lock, std::chrono::milliseconds(c->interval));
    }
}

int Register(const char* what, void* ch, std::function<void(Channel&)> store)
{
    std::lock_guard lock(F().mutex);
    LogLocked(std::string(what) + " " + Name(ch));
    store(*C(ch));
    return 0;
}

// Writes down one addressing call and keeps its value.
int SetField(const char* what, void* ch, int Channel::*field, int value)
{
    std::lock_guard lock(F().mutex);
    LogLocked(std::string(what) + " " + Name(ch) + " " + std::to_string(value));
    C(ch)->*field = value;
    return 0;
}

int Create(const char* what, void** ch, bool output)
{
    auto* c = new Channel;
    c->output = output;
    std::lock_guard lock(F().mutex);
    c->id = F().nextId++;
    F().channels.push_back(c);
    *ch = c;
    LogLocked(std::string(what) + " " + Name(c));
    return 0;
}

int Delete(const char* what, void** ch)
{
    Channel* c = C(*ch);
    std::thread worker;
    {
        std::lock_guard lock(F().mutex);
        LogLocked(std::string(what) + " " + Name(c));
        worker = std::move(c->thread);
        c->open = false;
        F().wake.notify_all();
    }
    if (worker.joinable())
        worker.join();
    std::lock_guard lock(F().mutex);
    auto& all = F().channels;
    for (auto it = all.begin(); it != all.end(); ++it) {
        if (*it == c) {
            all.erase(it);
            break;
        }
    }
    delete c;
    *ch = nullptr;
    return 0;
}

// Runs `order` on the thread of the open channel of `key` and waits until it
// has run; false when there is no such channel.
bool OnKeysThread(int key, std::function<void(Channel&, std::unique_lock<std::mutex>&)> order)
{
    Fake& f = F();
    std::unique_lock lock(f.mutex);
    Channel* c = nullptr;
    for (Channel* each : f.channels) {
        if (each->Key() == key && each->open)
            c = each;
    }
    if (!c)
        return false;
    c->orders.push_back([c, order = std::move(order)](std::unique_lock<std::mutex>& l) { order(*c, l); });
    const std::uint64_t mine = ++c->ordersGiven;
    f.wake.notify_all();
    f.changed.wait(lock, [&] { return c->ordersDone >= mine || !c->open; });
    return true;
}

} // namespace

extern "C" {

// ---- The library's entry points ----

int PhidgetVoltageRatioInput_create(void** ch) { return Create("PhidgetVoltageRatioInput_create", ch, false); }
int PhidgetVoltageRatioInput_delete(void** ch) { return Delete("PhidgetVoltageRatioInput_delete", ch); }
int PhidgetDigitalOutput_create(void** ch) { return Create("PhidgetDigitalOutput_create", ch, true); }
int PhidgetDigitalOutput_delete(void** ch) { return Delete("PhidgetDigitalOutput_delete", ch); }

int Phidget_setDeviceSerialNumber(void* ch, int serial)
{
    return SetField("Phidget_setDeviceSerialNumber", ch, &Channel::serial, serial);
}
int Phidget_setChannel(void* ch, int channel) { return SetField("Phidget_setChannel", ch, &Channel::channel, channel); }
int Phidget_setHubPort(void* ch, int port) { return SetField("Phidget_setHubPort", ch, &Channel::hubPort, port); }
int Phidget_setIsHubPortDevice(void* ch, int on)
{
    return SetField("Phidget_setIsHubPortDevice", ch, &Channel::hubPortDevice, on);
}

int Phidget_setOnAttachHandler(void* ch, AttachFn fn, void* ctx)
{
    return Register("Phidget_setOnAttachHandler", ch, [=](Channel& c) { c.onAttach = fn, c.attachCtx = ctx; });
}

int Phidget_setOnDetachHandler(void* ch, AttachFn fn, void* ctx)
{
    return Register("Phidget_setOnDetachHandler", ch, [=](Channel& c) { c.onDetach = fn, c.detachCtx = ctx; });
}

int Phidget_setOnErrorHandler(void* ch, ErrorFn fn, void* ctx)
{
    return Register("Phidget_setOnErrorHandler", ch, [=](Channel& c) { c.onError = fn, c.errorCtx = ctx; });
}

int PhidgetVoltageRatioInput_setOnVoltageRatioChangeHandler(void* ch, RatioFn fn, void* ctx)
{
    return Register("PhidgetVoltageRatioInput_setOnVoltageRatioChangeHandler", ch,
                    [=](Channel& c) { c.onRatio = fn, c.ratioCtx = ctx; });
}

int Phidget_open(void* ch)
{
    std::lock_guard lock(F().mutex);
    LogLocked("Phidget_open " + Name(ch));
    Channel* c = C(ch);
    if (c->open)
        return 1;
    c->open = true;
    c->thread = std::thread(ChannelThread, c);
    return 0;
}

// Like the real one, it stops the channel's events but does not wait for a
// handler that runs at that moment: that is the program's affair.
int Phidget_close(void* ch)
{
    std::lock_guard lock(F().mutex);
    LogLocked("Phidget_close " + Name(ch));
    Channel* c = C(ch);
    c->open = false;
    c->attached = false;
    F().wake.notify_all();
    return 0;
}

int Phidget_getMinDataInterval(void* ch, std::uint32_t* ms)
{
    Log("Phidget_getMinDataInterval " + Name(ch));
    *ms = kMinInterval;
    return 0;
}

int Phidget_setDataInterval(void* ch, std::uint32_t ms)
{
    std::lock_guard lock(F().mutex);
    LogLocked("Phidget_setDataInterval " + Name(ch) + " " + std::to_string(ms));
    C(ch)->interval = ms;
    return 0;
}

#ifndef FAKE22_WITHOUT_TRIGGER
int PhidgetVoltageRatioInput_setVoltageRatioChangeTrigger(void* ch, double trigger)
{
    std::lock_guard lock(F().mutex);
    LogLocked("PhidgetVoltageRatioInput_setVoltageRatioChangeTrigger " + Name(ch) + " " + Num(trigger));
    C(ch)->trigger = trigger;
    return 0;
}
#endif

int PhidgetDigitalOutput_setState(void* ch, int state)
{
    std::lock_guard lock(F().mutex);
    LogLocked("PhidgetDigitalOutput_setState " + Name(ch) + " " + std::to_string(state));
    return C(ch)->attached ? 0 : 5; // not attached: nothing is switched
}

// ---- For the tests ----

// Forgets the log; channels opened from now on attach `attachAfterMs` after
// their open (-1: only when told) if their key is in `mask` (inputs 0-7 by
// channel or hub port, bit 8 the output).
void fake22_reset(int attachAfterMs, unsigned mask)
{
    std::lock_guard lock(F().mutex);
    F().log.clear();
    F().attachAfterMs = attachAfterMs;
    F().attachMask = mask;
    F().stream = false;
    F().reports = 0;
    if (F().channels.empty())
        F().nextId = 1;
}

// Attaches or detaches the channel of `key` on its own thread; returns once
// its handler has returned. 0 when there is no such open channel.
int fake22_attach(int key, int on)
{
    return OnKeysThread(key, [on](Channel& c, std::unique_lock<std::mutex>& lock) { SetAttached(lock, c, on != 0); });
}

// The ratio the input of `key` reports from now on; returns once it has been
// through the channel's trigger.
void fake22_ratio(int key, double ratio)
{
    OnKeysThread(key, [ratio](Channel& c, std::unique_lock<std::mutex>& lock) {
        c.ratio = ratio;
        ReportIfMoved(lock, c, ratio);
    });
}

// An error event on the channel of `key`, on its thread.
void fake22_error(int key)
{
    OnKeysThread(key, [](Channel& c, std::unique_lock<std::mutex>& lock) {
        if (ErrorFn fn = c.onError) {
            void* ctx = c.errorCtx;
            Invoke(lock, [&] { fn(&c, ctx, 0x1009, "fake saturation"); });
        }
    });
}

// Every input changes at every interval (1) or keeps its ratio (0).
void fake22_stream(int on)
{
    std::lock_guard lock(F().mutex);
    F().stream = on != 0;
    F().wake.notify_all();
}

long fake22_reports()
{
    std::lock_guard lock(F().mutex);
    return F().reports;
}

// The CPU time the channels' threads have spent in the program's ratio handlers.
long long fake22_handler_cpu_ns()
{
    std::lock_guard lock(F().mutex);
    return F().handlerCpuNs;
}

const char* fake22_log()
{
    static std::string copy;
    std::lock_guard lock(F().mutex);
    copy = F().log;
    return copy.c_str();
}

} // extern "C"
