/*
 * Derives both phase answers from one tick count, which the timer handler raises before it calls
 * m_changed.
 */
#include "station/AlarmFlash.h"

namespace nimbrel::station {

namespace {

constexpr int kTickTimer = 1;

bool FirstPhaseAt(Priority p, std::int64_t ticks)
{
    const AlarmSignal& s = SignalOf(p);
    if (s.periodMs == 0)
        return true;
    // Medium (2000 ms, 1000 on): tick 3 gives 750, first phase; tick 4 gives 1000, second.
    return ticks * kFlashTickMs % s.periodMs < s.onMs;
}

} // namespace

AlarmFlash::AlarmFlash(std::unique_ptr<IPanelTimers> timers, std::function<void()> changed)
    : m_timers(std::move(timers)), m_changed(std::move(changed))
{
    m_timers->SetHandler([this](int) {
        ++m_ticks;
        m_changed();
    });
    m_timers->SetTimer(kTickTimer, kFlashTickMs);
}

AlarmFlash::~AlarmFlash() { m_timers->KillTimer(kTickTimer); }

bool AlarmFlash::FirstPhase(Priority p) const { return FirstPhaseAt(p, m_ticks); }

bool AlarmFlash::TurnedNow(Priority p) const
{
    // Tick 0 has no tick before it to compare with.
    return m_ticks > 0 && FirstPhaseAt(p, m_ticks) != FirstPhaseAt(p, m_ticks - 1);
}

} // namespace nimbrel::station
