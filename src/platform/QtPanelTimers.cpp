#include "platform/QtPanelTimers.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <sys/timerfd.h>
#include <unistd.h>

namespace nimbrel {

namespace {

constexpr std::int64_t kNsPerMs = 1000000;
constexpr std::int64_t kNsPerS = 1000000000;

timespec AsTimespec(std::int64_t ns) { return {static_cast<time_t>(ns / kNsPerS), static_cast<long>(ns % kNsPerS)}; }

std::int64_t MonotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * kNsPerS + now.tv_nsec;
}

} // namespace

int QtPanelTimers::MakeKernelTimer() { return timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC); }

QtPanelTimers::QtPanelTimers(KernelTimerMaker makeKernelTimer) : m_makeKernelTimer(makeKernelTimer) {}

QtPanelTimers::~QtPanelTimers()
{
    for (auto& [id, timer] : m_timers) {
        delete timer.notifier; // before its descriptor goes
        if (timer.fd >= 0)
            ::close(timer.fd);
    }
}

QtPanelTimers::Timer* QtPanelTimers::Make(int id)
{
    auto it = m_timers.find(id);
    if (it != m_timers.end())
        return &it->second;
    const int fd = m_makeKernelTimer();
    Timer& timer = m_timers[id];
    if (fd < 0) {
        UseFallback(id, timer, "timerfd_create");
        return &timer;
    }
    timer.fd = fd;
    timer.notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(timer.notifier, &QSocketNotifier::activated, this, [this, id] { Expired(id); });
    return &timer;
}

void QtPanelTimers::UseFallback(int id, Timer& timer, const char* failedCall)
{
    const int error = errno;
    std::fprintf(stderr, "nimbrel: %s: %s; timer %d runs on the toolkit's timer\n", failedCall, std::strerror(error),
                 id);
    if (timer.notifier) {
        // Possibly called from its own signal: it goes once that has returned.
        timer.notifier->setEnabled(false);
        timer.notifier->deleteLater();
        timer.notifier = nullptr;
    }
    if (timer.fd >= 0) {
        ::close(timer.fd);
        timer.fd = -1;
    }
    timer.armedNs = 0;
    timer.fallback = new QTimer(this);
    timer.fallback->setTimerType(Qt::PreciseTimer);
    connect(timer.fallback, &QTimer::timeout, this, [this, id] { FallbackExpired(id); });
}

void QtPanelTimers::StartFallback(Timer& timer, int firstMs, int periodMs)
{
    timer.fallback->start(firstMs);
    timer.dueNs = MonotonicNs() + std::int64_t{firstMs} * kNsPerMs;
    timer.periodMs = periodMs;
}

bool QtPanelTimers::Arm(Timer& timer, std::int64_t dueNs, std::int64_t periodNs)
{
    itimerspec spec{};
    spec.it_value = AsTimespec(dueNs);
    spec.it_interval = AsTimespec(periodNs);
    // Setting the timer also drops expiries not yet read: they belonged to a period that no longer runs.
    if (timerfd_settime(timer.fd, TFD_TIMER_ABSTIME, &spec, nullptr) != 0)
        return false;
    timer.armedNs = dueNs;
    timer.armedPeriodNs = periodNs;
    return true;
}

void QtPanelTimers::SetTimer(int id, int periodMs)
{
    Timer* timer = Make(id);
    const int period = periodMs < 0 ? 0 : periodMs;
    if (!timer->fallback) {
        // A period of 0 fires at every pass of the event loop, as a zero timer of
        // the toolkit does; 1 ns stands for it, as 0 would disarm the timer.
        const std::int64_t periodNs = period == 0 ? 1 : period * kNsPerMs;
        const std::int64_t due = MonotonicNs() + periodNs; // the schedule starts now
        const bool kernelWakesFirst = timer->armedNs != 0 && timer->armedNs <= due && timer->armedPeriodNs == periodNs;
        if (kernelWakesFirst || Arm(*timer, due, periodNs)) {
            timer->dueNs = due;
            timer->periodMs = period;
            return;
        }
        UseFallback(id, *timer, "timerfd_settime");
    }
    StartFallback(*timer, period, period);
}

void QtPanelTimers::KillTimer(int id)
{
    // Marked only: the monitor kills and sets the alarm delay at every
    // crossing of the level, and a set disarms the old period anyway. A
    // killed timer that still expires is disarmed then, unheard.
    if (auto it = m_timers.find(id); it != m_timers.end()) {
        it->second.periodMs = -1;
        if (it->second.fallback)
            it->second.fallback->stop();
    }
}

int QtPanelTimers::RunningPeriod(int id) const
{
    auto it = m_timers.find(id);
    return it == m_timers.end() ? -1 : it->second.periodMs;
}

std::int64_t QtPanelTimers::NextDueNs(int id) const
{
    auto it = m_timers.find(id);
    return it == m_timers.end() || it->second.periodMs < 0 ? -1 : it->second.dueNs;
}

void QtPanelTimers::Expired(int id)
{
    auto it = m_timers.find(id);
    if (it == m_timers.end())
        return;
    Timer& timer = it->second;
    std::uint64_t expiries = 0;
    // Nothing to read: the timer was armed again since it became readable.
    if (::read(timer.fd, &expiries, sizeof expiries) != static_cast<ssize_t>(sizeof expiries))
        return;
    if (timer.periodMs < 0) { // killed: silenced now, unheard
        const itimerspec disarmed{};
        timerfd_settime(timer.fd, 0, &disarmed, nullptr);
        timer.armedNs = 0;
        return;
    }
    const std::int64_t now = MonotonicNs();
    if (timer.dueNs > now) { // set again since it was armed: on to the new due time
        if (!Arm(timer, timer.dueNs, timer.armedPeriodNs)) {
            const auto leftMs = static_cast<int>((timer.dueNs - now + kNsPerMs - 1) / kNsPerMs);
            UseFallback(id, timer, "timerfd_settime");
            StartFallback(timer, leftMs, timer.periodMs);
        }
        return;
    }
    // The kernel runs on from the due time by whole periods; so does what the panel is owed.
    const std::int64_t periodNs = timer.armedPeriodNs;
    timer.dueNs += ((now - timer.dueNs) / periodNs + 1) * periodNs;
    timer.armedNs = timer.dueNs;
    if (m_handler)
        m_handler(id);
}

void QtPanelTimers::FallbackExpired(int id)
{
    auto it = m_timers.find(id);
    if (it == m_timers.end() || it->second.periodMs < 0)
        return;
    Timer& timer = it->second;
    // The first expiry after a move from the kernel's timer may have been shorter than the period.
    if (timer.fallback->interval() != timer.periodMs)
        timer.fallback->setInterval(timer.periodMs);
    timer.dueNs = MonotonicNs() + std::int64_t{timer.periodMs} * kNsPerMs;
    if (m_handler)
        m_handler(id);
}

} // namespace nimbrel
