#pragma once
// The panel's window timers: SetTimer(id, ms) / KillTimer(id), every expiry
// delivered to one handler on the panel's thread. A timer repeats until it is
// killed; setting a running id restarts its period.
#include <functional>
#include <memory>

namespace nimbrel {

class IPanelTimers {
public:
    using Handler = std::function<void(int id)>;
    virtual ~IPanelTimers() = default;

    virtual void SetHandler(Handler handler) = 0;
    virtual void SetTimer(int id, int periodMs) = 0;
    virtual void KillTimer(int id) = 0;
    // -1 when the timer is not running, else its period in ms.
    virtual int RunningPeriod(int id) const = 0;
};

// Makes the timer set of one panel; the program uses Qt timers, tests virtual ones.
using PanelTimersFactory = std::function<std::unique_ptr<IPanelTimers>()>;

} // namespace nimbrel
