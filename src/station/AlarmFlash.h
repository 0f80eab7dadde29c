#pragma once
// The flashing of the alarm tiles: the phase each priority is in, counted in
// ticks of one panel timer, so every tile of a priority flashes together and
// the rates of AlarmPriorities.h are kept to the tick.
#include "platform/PanelTimers.h"
#include "station/AlarmPriorities.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace nimbrel::station {

// Every period and phase of the signals is a whole number of ticks.
inline constexpr int kFlashTickMs = 250;

class AlarmFlash {
public:
    // changed: a phase may have changed; called on the timers' thread.
    AlarmFlash(std::unique_ptr<IPanelTimers> timers, std::function<void()> changed);
    ~AlarmFlash();
    AlarmFlash(const AlarmFlash&) = delete;
    AlarmFlash& operator=(const AlarmFlash&) = delete;

    // Whether the signal of p is in its first phase now; a steady one always is.
    bool FirstPhase(Priority p) const;
    // Whether the last tick turned the signal of p to its other phase.
    bool TurnedNow(Priority p) const;

private:
    std::unique_ptr<IPanelTimers> m_timers;
    std::function<void()> m_changed;
    std::int64_t m_ticks = 0;
};

} // namespace nimbrel::station
