#pragma once
#include "platform/PanelTimers.h"

#include <QObject>

#include <cstdint>
#include <map>
#include <memory>

class QSocketNotifier;
class QTimer;

namespace nimbrel {

// One kernel timer (timerfd) per id on the monotonic clock, watched by the
// event loop. Each expiry is due at the set's moment plus a whole number of
// periods, so a repeating timer keeps its schedule however late its handler
// ran, and it fires on time at any period: the event loop's own timers wait
// in poll(), whose timeout the kernel may stretch by 0.1 % (up to 100 ms).
// Expiries missed while the thread was busy are delivered as one.
//
// A set that moves the due time later, as every restart does, only notes it:
// the kernel timer wakes the thread at the old time once and is armed then
// for the new one, so a stream of restarts costs no system call each.
//
// When the kernel gives no timer (the process is out of descriptors), or gives
// one that cannot be armed (a time-faking preload, a restricted container),
// that id runs on the toolkit's precise timer from then on: a little late
// beats never, for an alarm delay.
class QtPanelTimers final : public QObject, public IPanelTimers {
    Q_OBJECT
public:
    // Makes one kernel timer: a descriptor, or -1 with errno set. Tests hand
    // in one that fails, as a process out of descriptors sees, or one that
    // makes a descriptor the kernel will not arm.
    using KernelTimerMaker = int (*)();
    static int MakeKernelTimer();

    explicit QtPanelTimers(KernelTimerMaker makeKernelTimer = &MakeKernelTimer);
    ~QtPanelTimers() override;

    void SetHandler(Handler handler) override { m_handler = std::move(handler); }
    void SetTimer(int id, int periodMs) override;
    void KillTimer(int id) override;
    int RunningPeriod(int id) const override;

    // When the running timer `id` is next due, in ns of CLOCK_MONOTONIC; -1 when not running.
    std::int64_t NextDueNs(int id) const;

private:
    struct Timer {
        int fd = -1;
        QSocketNotifier* notifier = nullptr; // a child of this object
        int periodMs = -1;                   // -1: not running
        std::int64_t dueNs = 0;              // the next expiry the panel is owed
        std::int64_t armedNs = 0;            // the kernel timer's next expiry; 0: disarmed
        std::int64_t armedPeriodNs = 0;
        QTimer* fallback = nullptr; // a child of this object, when there is no fd
    };
    Timer* Make(int id);
    bool Arm(Timer& timer, std::int64_t dueNs, std::int64_t periodNs);
    // Moves `id` from the kernel's timer (if it has one) onto the toolkit's, not yet started.
    void UseFallback(int id, Timer& timer, const char* failedCall);
    static void StartFallback(Timer& timer, int firstMs, int periodMs);
    void Expired(int id);
    void FallbackExpired(int id);

    KernelTimerMaker m_makeKernelTimer;
    Handler m_handler;
    std::map<int, Timer> m_timers;
};

} // namespace nimbrel
