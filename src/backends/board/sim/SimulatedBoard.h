#pragma once
// The simulated InterfaceKit: eight analog inputs on the board's scale of 0 to
// 1000, digital output 0, attach and detach. Like the vendor's library it calls
// the handlers on a thread of its own, and reports an input only when its value
// changes; when the board attaches, every input is reported once, as a board
// just plugged in gives its first readings.
//
// Three things set the inputs, all evaluated on the board's thread: values set
// by hand (the virtual board window), a trace replayed from the open, and one
// generator that makes inputs a function of time. A generator is evaluated
// every tick; nothing wakes the board's thread when there is nothing to do.
//
// An output request reaches the board only while it is attached, and a board
// that drops off forgets its outputs: a board attached later stays dark until
// the program asks again, as the monitor expects of the real one.
#include "backends/board/BoardLibrary.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace nimbrel {

inline constexpr int kBoardInputs = 8;
inline constexpr int kBoardMaxValue = 1000;

// One step of a trace: `ms` after the open an input takes a value, or the board attaches or detaches.
struct BoardTraceStep {
    enum class Kind { Sensor, Attach, Detach };
    std::int64_t ms = 0;
    Kind kind = Kind::Sensor;
    int index = 0;
    int value = 0;
};

// Where the trace's steps come from, in order of time: a list in memory, or a
// file read as it plays. Called on the board's thread under the board's lock.
class BoardTraceSource {
public:
    virtual ~BoardTraceSource() = default;
    // The next step; false at the end of the trace, or where it stops.
    virtual bool Next(BoardTraceStep& step) = 0;
    // Back to the first step, for the next open.
    virtual void Rewind() = 0;
};

// Inputs as a function of time. `ms` counts from the moment the generator was
// given to the board; `manual` is the input's value set by hand or by the trace.
class InputGenerator {
public:
    virtual ~InputGenerator() = default;
    virtual int ValueAt(int index, std::int64_t ms, int manual) const = 0;
};

// Real: the board's time is the steady clock since the open. Manual: it stands
// still until AdvanceTo(), so tests replay minutes of trace without waiting.
enum class BoardClock { Real, Manual };

class SimulatedBoard {
public:
    struct Options {
        BoardClock clock = BoardClock::Real;
        int tickMs = 8; // how often a generator is evaluated
        bool attached = true;
    };

    struct Snapshot {
        std::array<int, kBoardInputs> manual{}; // set by hand or by the trace
        std::array<int, kBoardInputs> values{}; // what the inputs read, generator included
        bool open = false;
        bool plugged = false;  // whether the board is plugged in, as set by hand or by the trace
        bool attached = false; // as last reported to the program
        bool led = false;      // digital output 0 as the board holds it
        std::int64_t nowMs = 0;
    };

    explicit SimulatedBoard(Options options);
    ~SimulatedBoard(); // closes the board; the library's calls then find no board
    SimulatedBoard(const SimulatedBoard&) = delete;
    SimulatedBoard& operator=(const SimulatedBoard&) = delete;

    // Makes this board the back end of every later call of the board library.
    void Install();
    static const phidget::BoardBackend& Backend();

    // Any thread, open or not. An index outside 0 to 7 is ignored; a value is
    // kept within 0 to 1000.
    void SetInput(int index, int value);
    void SetAttached(bool attached);
    // Null stops the generator. It starts at the board's present time.
    void SetGenerator(std::shared_ptr<const InputGenerator> generator);
    // Replayed from the next open; the inputs keep their last values after it.
    void SetTrace(std::vector<BoardTraceStep> steps);
    void SetTraceSource(std::unique_ptr<BoardTraceSource> source);

    // Manual clock: runs the board up to `ms` after the open.
    void AdvanceTo(std::int64_t ms);
    // Returns once the board's thread has acted on everything asked of it so
    // far and every handler that caused has returned (at once when not open).
    void Settle();

    Snapshot Look() const;

private:
    friend struct SimulatedBoardEntry;
    struct Event {
        BoardTraceStep::Kind kind;
        int index;
        int value;
    };

    int Open();
    int WaitForAttachment(int ms);
    int SetOutput(int index, int state);
    int Close();
    void Forget();

    void Worker();
    std::int64_t Now() const;
    void RunUntil(std::unique_lock<std::mutex>& lock, std::int64_t now);
    void ApplyStep(const BoardTraceStep& step);
    void TakeNextStep();
    void Reconcile(std::unique_lock<std::mutex>& lock, std::int64_t ms);
    void Deliver(std::unique_lock<std::mutex>& lock);
    bool NextDue(std::int64_t& due) const;

    const Options m_options;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;   // the board's thread waits here
    std::condition_variable m_change; // Settle() and the wait for attachment wait here

    // What the board is: set by every control, read by its thread.
    std::array<int, kBoardInputs> m_manual{};
    bool m_plugged; // the board's cable is in
    std::shared_ptr<const InputGenerator> m_generator;
    std::int64_t m_generatorStart = 0;
    std::int64_t m_nextTick = 0;
    std::unique_ptr<BoardTraceSource> m_trace;
    BoardTraceStep m_traceStep; // the next step of the trace, when m_traceDue
    bool m_traceDue = false;

    // What the program has been told, written by the board's thread only.
    static constexpr int kUnknown = -1;
    std::array<int, kBoardInputs> m_values{};
    std::array<int, kBoardInputs> m_reported{};
    bool m_attachReported = false;
    bool m_led = false;
    std::vector<Event> m_events; // reused so a steady stream allocates nothing

    // The handle and its handlers.
    phidget::RegisteredHandlers m_handlers;

    // The open board and its thread.
    bool m_running = false;
    std::thread m_thread;
    std::chrono::steady_clock::time_point m_openedAt;
    std::int64_t m_manualNow = 0;
    std::uint64_t m_asked = 0; // requests made of the board's thread
    std::uint64_t m_done = 0;  // requests it has acted on
};

} // namespace nimbrel
