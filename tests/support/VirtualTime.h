#pragma once
// Virtual time for tests and the scenario runner: nothing moves until Advance().
#include "platform/PanelTimers.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace nimbrel {

class VirtualPanelTimers;

class VirtualClock {
public:
    std::int64_t NowMs() const { return m_now; }

    // Moves time on by `ms`; due timers fire in order of due time, then id.
    // A timer of period 0 fires once in each call.
    void Advance(std::int64_t ms);

    std::unique_ptr<IPanelTimers> MakeTimers();
    PanelTimersFactory Factory();

private:
    friend class VirtualPanelTimers;
    void Register(VirtualPanelTimers* t) { m_sets.push_back(t); }
    void Unregister(VirtualPanelTimers* t);

    std::int64_t m_now = 0;
    std::vector<VirtualPanelTimers*> m_sets;
};

class VirtualPanelTimers final : public IPanelTimers {
public:
    explicit VirtualPanelTimers(VirtualClock& clock);
    ~VirtualPanelTimers() override;

    void SetHandler(Handler handler) override { m_handler = std::move(handler); }
    void SetTimer(int id, int periodMs) override;
    void KillTimer(int id) override;
    int RunningPeriod(int id) const override;

private:
    friend class VirtualClock;
    struct Timer {
        int period = 0;
        std::int64_t due = 0;
        bool firedThisAdvance = false;
    };
    VirtualClock& m_clock;
    Handler m_handler;
    std::map<int, Timer> m_timers;
};

} // namespace nimbrel
