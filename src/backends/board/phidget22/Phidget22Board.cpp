/*
 * Presents a set of phidget22 channels as one InterfaceKit board behind a table of functions.
 * Create makes the slots, the setters keep the program's handlers, Open starts the channels and
 * Wait blocks until they are attached or the time is up. Library threads enter through OnAttach,
 * OnDetach, OnError and OnRatio, which reduce channel events to board events and pass them on
 * through Deliver. Close must come before Delete, because it waits for the handlers still running
 * on the board that Delete frees. The slot list is filled in Create and not changed after, so it
 * is read without the mutex.
 */
#include "backends/board/phidget22/Phidget22Board.h"

#include "backends/board/phidget22/Phidget22Api.h"
#include "res/Texts.h"

#include <QStringList>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

namespace nimbrel::phidget22 {

using namespace phidget;

namespace {

constexpr int kInputs = 8;
constexpr int kOutput = kInputs; // the slot of digital output 0
// What phidget21 answers for a wait that found no board, and for an output it lacks.
constexpr int kTimeout = 13;
constexpr int kOutOfBounds = 14;

struct Board;

// One channel of the board and what its handlers need.
struct Slot {
    Board* board = nullptr;
    int index = 0; // the input 0-7, or kOutput
    ChannelHandle channel = nullptr;
    bool attached = false;     // under the board's mutex
    // Atomic because OnAttach and OnRatio touch it without taking the board's mutex.
    std::atomic<int> last{-1}; // the last value passed on; -1 after an attach
};

// The handle the program holds is a pointer to this object. Slots are held through unique_ptr so
// that their addresses, which the library has as handler contexts, stay the same while the vector
// grows.
struct Board {
    const Api* api = nullptr;
    BoardOptions options;
    std::vector<std::unique_ptr<Slot>> channels;

    std::mutex mutex; // guards what follows
    std::condition_variable changed;
    RegisteredHandlers handlers;
    int attachedChannels = 0;
    int attachedInputs = 0;
    int running = 0; // handlers of the program running now
    bool closed = false;

    // Taken before `mutex`, never after it, and held while the program's attach or detach handler
    // runs, so a detach cannot overtake the attach before it.
    std::mutex attachOrder; // one attach or detach at a time, counted and passed on together
};

// Create has no parameter for these, so they wait here; each board copies them, and a later change
// leaves existing boards as they were.
const Api* g_api = nullptr;
BoardOptions g_options;

CPhidgetInterfaceKitHandle AsKit(Board* b) { return reinterpret_cast<CPhidgetInterfaceKitHandle>(b); }
Board& Of(CPhidgetInterfaceKitHandle kit) { return *reinterpret_cast<Board*>(kit); }
Board& Of(CPhidgetHandle phid) { return *reinterpret_cast<Board*>(phid); }

// Runs `call` with the program's handlers unless the board is closed; the
// close waits until every such call has returned.
template <typename Call>
void Deliver(Board& b, Call call)
{
    // The copy lets the call run without the mutex, so a handler may itself register handlers
    // without a deadlock. It must not close the board, though: Close would wait for the very call
    // it was made from.
    RegisteredHandlers handlers;
    {
        std::lock_guard lock(b.mutex);
        if (b.closed)
            return;
        ++b.running;
        handlers = b.handlers;
    }
    call(handlers);
    std::lock_guard lock(b.mutex);
    // Notified with the mutex still held: Close cannot return, and Delete cannot free `changed`,
    // before notify_all is done with it.
    if (--b.running == 0)
        b.changed.notify_all();
}

void OnAttach(ChannelHandle channel, void* ctx)
{
    Slot& s = *static_cast<Slot*>(ctx);
    Board& b = *s.board;
    if (s.index != kOutput) {
        // A channel attaches with its own interval and trigger: the fastest
        // it allows, and the trigger of phidget21 unless configured.
        std::uint32_t fastest = 0;
        if (b.api->Phidget_getMinDataInterval(channel, &fastest) == kOk && fastest > 0)
            b.api->Phidget_setDataInterval(channel, fastest);
        b.api->PhidgetVoltageRatioInput_setVoltageRatioChangeTrigger(channel, b.options.changeTrigger / 1000.0);
        // No sensor value is -1, so the next ratio differs from it and is passed on even if it
        // equals the value before the detach.
        s.last.store(-1);
    }
    std::lock_guard order(b.attachOrder);
    bool boardAttaches = false;
    {
        std::lock_guard lock(b.mutex);
        if (s.attached)
            return;
        s.attached = true;
        ++b.attachedChannels;
        // Only the step from 0 to 1 is the board's attach: input 3 attaching first is passed on,
        // input 5 after it makes the count 2 and is not.
        if (s.index != kOutput)
            boardAttaches = ++b.attachedInputs == 1;
        b.changed.notify_all();
    }
    if (boardAttaches)
        Deliver(b, [&](const RegisteredHandlers& h) { h.attach.Call(AsPhidget(AsKit(&b))); });
}

void OnDetach(ChannelHandle, void* ctx)
{
    Slot& s = *static_cast<Slot*>(ctx);
    Board& b = *s.board;
    std::lock_guard order(b.attachOrder);
    bool boardDetaches = false;
    {
        std::lock_guard lock(b.mutex);
        if (!s.attached)
            return;
        s.attached = false;
        --b.attachedChannels;
        if (s.index != kOutput)
            boardDetaches = --b.attachedInputs == 0;
    }
    if (boardDetaches)
        Deliver(b, [&](const RegisteredHandlers& h) { h.detach.Call(AsPhidget(AsKit(&b))); });
}

void OnError(ChannelHandle, void* ctx, int code, const char* description)
{
    Board& b = *static_cast<Slot*>(ctx)->board;
    Deliver(b, [&](const RegisteredHandlers& h) { h.error.Call(AsPhidget(AsKit(&b)), code, description); });
}

void OnRatio(ChannelHandle, void* ctx, double ratio)
{
    Slot& s = *static_cast<Slot*>(ctx);
    const std::optional<int> value = SensorValueOfRatio(ratio);
    // The order matters: a ratio without a value must not touch `last`. The exchange stores and
    // compares in one step; 0.5 gives 500, and 0.5004 after it rounds to 500 again and is dropped.
    if (!value || s.last.exchange(*value) == *value)
        return;
    Board& b = *s.board;
    Deliver(b, [&](const RegisteredHandlers& h) { h.sensor.Call(AsKit(&b), s.index, *value); });
}

void AddSlot(Board& b, int index)
{
    const Api& api = *b.api;
    auto s = std::make_unique<Slot>();
    s->board = &b;
    s->index = index;
    const bool output = index == kOutput;
    if ((output ? api.PhidgetDigitalOutput_create : api.PhidgetVoltageRatioInput_create)(&s->channel) != kOk ||
        !s->channel)
        return; // a channel the library cannot make is one the board lacks
    ChannelHandle ch = s->channel;
    api.Phidget_setDeviceSerialNumber(ch, b.options.serial);
    // With port 3, the slot has index 3 but addresses channel 0 of that port, so its values are
    // reported as input 3.
    if (b.options.hubPort >= 0) {
        api.Phidget_setHubPort(ch, b.options.hubPort);
        api.Phidget_setIsHubPortDevice(ch, 1);
        api.Phidget_setChannel(ch, 0);
    } else {
        api.Phidget_setChannel(ch, output ? 0 : index);
    }
    api.Phidget_setOnAttachHandler(ch, &OnAttach, s.get());
    api.Phidget_setOnDetachHandler(ch, &OnDetach, s.get());
    api.Phidget_setOnErrorHandler(ch, &OnError, s.get());
    if (!output)
        api.PhidgetVoltageRatioInput_setOnVoltageRatioChangeHandler(ch, &OnRatio, s.get());
    b.channels.push_back(std::move(s));
}

int Create(CPhidgetInterfaceKitHandle* phid)
{
    auto* b = new Board;
    b->api = g_api;
    b->options = g_options;
    if (b->options.hubPort >= 0) {
        AddSlot(*b, b->options.hubPort);
    } else {
        for (int i = 0; i < kInputs; ++i)
            AddSlot(*b, i);
        AddSlot(*b, kOutput);
    }
    *phid = AsKit(b);
    return 0;
}

template <typename Fn>
int Keep(RegisteredHandler<Fn> RegisteredHandlers::*which, CPhidgetHandle phid, Fn fn, void* user)
{
    Board& b = Of(phid);
    std::lock_guard lock(b.mutex);
    b.handlers.*which = {fn, user};
    return 0;
}

int SetAttach(CPhidgetHandle phid, AttachHandlerFn fn, void* user)
{
    return Keep(&RegisteredHandlers::attach, phid, fn, user);
}
int SetDetach(CPhidgetHandle phid, DetachHandlerFn fn, void* user)
{
    return Keep(&RegisteredHandlers::detach, phid, fn, user);
}
int SetError(CPhidgetHandle phid, ErrorHandlerFn fn, void* user)
{
    return Keep(&RegisteredHandlers::error, phid, fn, user);
}
int SetSensor(CPhidgetInterfaceKitHandle kit, SensorChangeHandlerFn fn, void* user)
{
    return Keep(&RegisteredHandlers::sensor, AsPhidget(kit), fn, user);
}

int Open(CPhidgetHandle phid, int serial)
{
    Board& b = Of(phid);
    for (const auto& s : b.channels) {
        if (serial >= 0) // a board the caller names wins over the pinned one
            b.api->Phidget_setDeviceSerialNumber(s->channel, serial);
        b.api->Phidget_open(s->channel);
    }
    return 0;
}

// The caller holds the mutex, since `attached` is read here.
QString MissingChannels(const Board& b)
{
    QStringList missing;
    for (const auto& s : b.channels) {
        if (!s->attached)
            missing << (s->index == kOutput ? text::Phidget22Output() : text::Phidget22Input().arg(s->index));
    }
    return missing.join(QStringLiteral(", "));
}

int Wait(CPhidgetHandle phid, int milliseconds)
{
    Board& b = Of(phid);
    std::unique_lock lock(b.mutex);
    const int all = static_cast<int>(b.channels.size());
    // Counts the output too. A negative time becomes 0, which tests the count without waiting.
    b.changed.wait_for(lock, std::chrono::milliseconds(std::max(0, milliseconds)),
                       [&] { return b.attachedChannels == all; });
    if (b.attachedChannels > 0 && b.attachedChannels < all)
        std::fprintf(stderr, "%s\n", qPrintable(text::Phidget22PartlyAttached().arg(MissingChannels(b))));
    // One attached input is enough for success, even when others are missing; an attached output
    // alone is still a timeout.
    return b.attachedInputs > 0 ? 0 : kTimeout;
}

int SetOutput(CPhidgetInterfaceKitHandle kit, int index, int state)
{
    Board& b = Of(kit);
    // No output slot exists with a hub port or when its creation failed, and then output 0 is out
    // of bounds like the others.
    for (const auto& s : b.channels) {
        if (s->index == kOutput && index == 0)
            return b.api->PhidgetDigitalOutput_setState(s->channel, state);
    }
    return kOutOfBounds;
}

int Close(CPhidgetHandle phid)
{
    Board& b = Of(phid);
    // Done before taking the mutex, because a handler running meanwhile needs it to finish.
    // Setting `closed` then turns new calls away, and the wait lets the running ones end.
    for (const auto& s : b.channels)
        b.api->Phidget_close(s->channel);
    std::unique_lock lock(b.mutex);
    b.closed = true;
    b.changed.wait(lock, [&] { return b.running == 0; });
    return 0;
}

int Delete(CPhidgetHandle phid)
{
    Board* b = &Of(phid);
    // The channels go first, since their handlers hold pointers to slots that die with the board.
    for (const auto& s : b->channels)
        (s->index == kOutput ? b->api->PhidgetDigitalOutput_delete
                             : b->api->PhidgetVoltageRatioInput_delete)(&s->channel);
    delete b;
    return 0;
}

const BoardBackend kBackend = {"phidget22", Create, SetAttach, SetDetach, SetError, SetSensor,
                               Open,        Wait,   SetOutput, Close,     Delete};

} // namespace

std::optional<int> SensorValueOfRatio(double ratio)
{
    // std::clamp would let a NaN through, and std::lround has no defined result for it. Otherwise
    // 0.4567 becomes 456.7 and then 457.
    if (!std::isfinite(ratio))
        return std::nullopt;
    return static_cast<int>(std::lround(std::clamp(ratio, 0.0, 1.0) * 1000.0));
}

const BoardBackend* Phidget22Backend(const BoardOptions& options)
{
    g_api = Phidget22Api().entries;
    if (!g_api)
        return nullptr;
    g_options = options;
    return &kBackend;
}

} // namespace nimbrel::phidget22
