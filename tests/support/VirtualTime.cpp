/*
 * Simulates time for panel timers, so a test or scenario decides when each one expires. Every
 * VirtualPanelTimers set registers with its clock on construction and leaves it on destruction, so
 * the clock, which holds plain pointers to the sets, must outlive them. Setting a timer only
 * stores a due time; handlers run inside Advance(), on the caller's stack.
 */
#include "support/VirtualTime.h"

#include <algorithm>
#include <limits>

namespace nimbrel {

void VirtualClock::Unregister(VirtualPanelTimers* t)
{
    m_sets.erase(std::remove(m_sets.begin(), m_sets.end(), t), m_sets.end());
}

std::unique_ptr<IPanelTimers> VirtualClock::MakeTimers() { return std::make_unique<VirtualPanelTimers>(*this); }

PanelTimersFactory VirtualClock::Factory()
{
    return [this] { return MakeTimers(); };
}

void VirtualClock::Advance(std::int64_t ms)
{
    const std::int64_t target = m_now + std::max<std::int64_t>(ms, 0);
    for (auto* set : m_sets)
        for (auto& [id, t] : set->m_timers)
            t.firedThisAdvance = false;

    // The scan starts afresh after each handler, because a handler may set or kill timers in any
    // set. On equal due time and id, the set registered first wins.
    for (;;) {
        VirtualPanelTimers* nextSet = nullptr;
        int nextId = 0;
        std::int64_t nextDue = std::numeric_limits<std::int64_t>::max();
        for (auto* set : m_sets) {
            for (auto& [id, t] : set->m_timers) {
                if (t.due > target || (t.period == 0 && t.firedThisAdvance))
                    continue;
                if (t.due < nextDue || (t.due == nextDue && id < nextId)) {
                    nextDue = t.due;
                    nextId = id;
                    nextSet = set;
                }
            }
        }
        if (!nextSet)
            break;

        // A period-0 timer keeps its old due time between calls, so it can lie behind the clock;
        // time must not run backwards.
        m_now = std::max(m_now, nextDue);
        auto& timer = nextSet->m_timers.at(nextId);
        timer.firedThisAdvance = true;
        // Re-arm before the handler runs: the handler may kill or restart it.
        timer.due = m_now + timer.period;
        if (nextSet->m_handler)
            nextSet->m_handler(nextId);
    }
    m_now = target;
}

VirtualPanelTimers::VirtualPanelTimers(VirtualClock& clock) : m_clock(clock) { m_clock.Register(this); }

VirtualPanelTimers::~VirtualPanelTimers() { m_clock.Unregister(this); }

void VirtualPanelTimers::SetTimer(int id, int periodMs)
{
    Timer t;
    t.period = std::max(periodMs, 0);
    t.due = m_clock.NowMs() + t.period;
    m_timers[id] = t;
}

void VirtualPanelTimers::KillTimer(int id) { m_timers.erase(id); }

int VirtualPanelTimers::RunningPeriod(int id) const
{
    auto it = m_timers.find(id);
    return it == m_timers.end() ? -1 : it->second.period;
}

} // namespace nimbrel
