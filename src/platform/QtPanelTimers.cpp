#include "platform/QtPanelTimers.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstdio>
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

QtPanelTimers::QtPanelTimers() = default;

QtPanelTimers::~QtPanelTimers()
{
    for (auto& [id, timer] : m_timers) {
        delete timer.notifier; // before its descriptor goes
        ::close(timer.fd);
    }
}

QtPanelTimers::Timer* QtPanelTimers::Make(int id)
{
    auto it = m_timers.find(id);
    if (it != m_timers.end())
        return &it->second;
    const int fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd < 0) {
        std::perror("nimbrel: timerfd_create");
        return nullptr;
    }
    Timer& timer = m_timers[id];
    timer.fd = fd;
    timer.notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(timer.notifier, &QSocketNotifier::activated, this, [this, id] { Expired(id); });
    return &timer;
}

void QtPanelTimers::SetTimer(int id, int periodMs)
{
    Timer* timer = Make(id);
    if (!timer)
        return;
    const int period = periodMs < 0 ? 0 : periodMs;
    // A period of 0 fires at every pass of the event loop, as a zero timer of
    // the toolkit does; 1 ns stands for it, as 0 would disarm the timer.
    const std::int64_t periodNs = period == 0 ? 1 : period * kNsPerMs;
    itimerspec spec{};
    spec.it_value = AsTimespec(MonotonicNs() + periodNs); // the schedule starts now
    spec.it_interval = AsTimespec(periodNs);
    // Setting the timer also drops expiries not yet read: a restart forgets the old period.
    if (timerfd_settime(timer->fd, TFD_TIMER_ABSTIME, &spec, nullptr) != 0) {
        std::perror("nimbrel: timerfd_settime");
        return;
    }
    timer->periodMs = period;
}

void QtPanelTimers::KillTimer(int id)
{
    // Marked only: the monitor kills and sets the alarm delay at every
    // crossing of the level, and a set disarms the old period anyway. A
    // killed timer that still expires is disarmed then, unheard.
    if (auto it = m_timers.find(id); it != m_timers.end())
        it->second.periodMs = -1;
}

int QtPanelTimers::RunningPeriod(int id) const
{
    auto it = m_timers.find(id);
    return it == m_timers.end() ? -1 : it->second.periodMs;
}

std::int64_t QtPanelTimers::NextDueNs(int id) const
{
    auto it = m_timers.find(id);
    if (it == m_timers.end() || it->second.periodMs < 0)
        return -1;
    itimerspec left{};
    const std::int64_t now = MonotonicNs();
    if (timerfd_gettime(it->second.fd, &left) != 0)
        return -1;
    return now + static_cast<std::int64_t>(left.it_value.tv_sec) * kNsPerS + left.it_value.tv_nsec;
}

void QtPanelTimers::Expired(int id)
{
    auto it = m_timers.find(id);
    if (it == m_timers.end())
        return;
    std::uint64_t expiries = 0;
    // Nothing to read: the timer was set again since it became readable, and
    // that expiry belongs to a period that no longer runs.
    if (::read(it->second.fd, &expiries, sizeof expiries) != static_cast<ssize_t>(sizeof expiries))
        return;
    if (it->second.periodMs < 0) {
        const itimerspec disarmed{};
        timerfd_settime(it->second.fd, 0, &disarmed, nullptr);
        return;
    }
    if (m_handler)
        m_handler(id);
}

} // namespace nimbrel
