// The panel's timers against a plain QTimer with Qt::PreciseTimer, measured at
// once. Each timer runs alone in an event loop of its own thread, as the
// panel's alarm delay runs alone in the program's loop while nothing else
// happens: the loop then sleeps in one long wait, which is where the
// toolkit's timer is late. For each delay a set of timers of each kind is
// started, staggered; each expiry's lateness (the handler's call minus the set
// plus the delay) is noted, and the timer is set again at once, as the panel
// sets the alarm delay anew at each crossing of the level. Beside them a 3 s
// repeating timer of each kind, as the alarm sound's restarts, runs for a
// minute: its drift is how far its 20th expiry lies from its schedule,
// against how far the first did.
#include "AlarmBench.h"

#include "platform/QtPanelTimers.h"

#include <QThread>
#include <QTimer>

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

namespace nimbrel::bench {

namespace {

constexpr int kRestartMs = 3000;
constexpr int kRestarts = 20;

// One timer in a thread of its own; `repeating` keeps it running and measures
// each expiry against the schedule from its start, else each expiry sets it again.
class ProbeThread final : public QThread {
public:
    ProbeThread(bool panel, int delayMs, int startAfterMs, bool repeating, std::int64_t endsAt)
        : m_panel(panel), m_delayMs(delayMs), m_startAfterMs(startAfterMs), m_repeating(repeating), m_endsAt(endsAt)
    {}
    const bool m_panel;
    const int m_delayMs;
    std::vector<double> lateMs; // read once the thread has ended

private:
    void run() override
    {
        QThread::msleep(static_cast<unsigned long>(m_startAfterMs)); // staggered: no two are due together
        QtPanelTimers panel;
        QTimer qt;
        qt.setTimerType(Qt::PreciseTimer);
        std::int64_t setAt = 0;
        const std::int64_t periodNs = std::int64_t{m_delayMs} * 1000000;
        const auto set = [&] {
            setAt = MonotonicNs();
            if (m_panel)
                panel.SetTimer(1, m_delayMs);
            else
                qt.start(m_delayMs);
        };
        const auto stop = [&] {
            panel.KillTimer(1);
            qt.stop();
        };
        const auto fired = [&] {
            const std::int64_t now = MonotonicNs();
            if (m_repeating) {
                const auto n = static_cast<std::int64_t>(lateMs.size()) + 1;
                lateMs.push_back(static_cast<double>(now - (setAt + n * periodNs)) * 1e-6);
                if (lateMs.size() == kRestarts)
                    stop();
                return;
            }
            lateMs.push_back(static_cast<double>(now - (setAt + periodNs)) * 1e-6);
            if (now + periodNs < m_endsAt)
                set();
            else
                stop();
        };
        panel.SetHandler([&](int) { fired(); });
        QObject::connect(&qt, &QTimer::timeout, fired);
        set();
        exec(); // until quit() at the end of the run
    }

    const int m_startAfterMs;
    const bool m_repeating;
    const std::int64_t m_endsAt;
};

void PrintRow(const char* delay, const char* timer, const std::vector<double>& late)
{
    const Spread s = SpreadOf(late);
    std::printf("    %-7s %-22s %6zu %8.3f %8.3f %8.3f %8.3f\n", delay, timer, s.n, s.min, s.median, s.p99, s.max);
}

} // namespace

void TimerFigures(const Options& options)
{
    const int longest = *std::max_element(options.delaysMs.begin(), options.delaysMs.end());
    const int runMs = std::max(longest, kRestartMs * kRestarts) + 4000;
    const std::int64_t endsAt = MonotonicNs() + std::int64_t{runMs} * 1000000;
    std::printf("timers in this process, %d s, each alone in an event loop of its own thread, all at once:\n",
                runMs / 1000);
    std::vector<std::unique_ptr<ProbeThread>> probes;
    int started = 0;
    for (int delay : options.delaysMs) {
        const int each = delay <= 1000 ? 12 : delay <= 10000 ? 24 : 48;
        for (int i = 0; i < 2 * each; ++i)
            probes.push_back(std::make_unique<ProbeThread>(i % 2 == 0, delay, 13 * started++ % 2900, false, endsAt));
    }
    for (const bool panel : {true, false})
        probes.push_back(std::make_unique<ProbeThread>(panel, kRestartMs, 500, true, endsAt));
    for (auto& p : probes)
        p->start();
    QThread::msleep(static_cast<unsigned long>(runMs));
    for (auto& p : probes) {
        p->quit();
        p->wait();
    }

    std::printf("  lateness of each expiry (ms): the handler's call minus the set plus the delay\n");
    std::printf("    %-7s %-22s %6s %8s %8s %8s %8s\n", "delay", "timer", "n", "min", "median", "p99", "max");
    for (int delay : options.delaysMs) {
        std::vector<double> late[2];
        for (std::size_t i = 0; i + 2 < probes.size(); ++i)
            if (probes[i]->m_delayMs == delay)
                late[probes[i]->m_panel ? 0 : 1].insert(late[probes[i]->m_panel ? 0 : 1].end(),
                                                        probes[i]->lateMs.begin(), probes[i]->lateMs.end());
        PrintRow((std::to_string(delay / 1000) + " s").c_str(), "panel timers", late[0]);
        PrintRow("", "QTimer, PreciseTimer", late[1]);
    }
    std::printf("  a %d s repeating timer, %d expiries (ms late against its schedule from its start)\n",
                kRestartMs / 1000, kRestarts);
    for (std::size_t i = probes.size() - 2; i < probes.size(); ++i) {
        const auto& late = probes[i]->lateMs;
        if (late.empty())
            continue;
        std::printf("    %-22s first %8.3f  last %8.3f  max %8.3f  drift over %zu expiries %8.3f\n",
                    probes[i]->m_panel ? "panel timers" : "QTimer, PreciseTimer", late.front(), late.back(),
                    SpreadOf(late).max, late.size(), late.back() - late.front());
    }
}

} // namespace nimbrel::bench
