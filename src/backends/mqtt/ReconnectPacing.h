#pragma once
// The pause before the next connect: 1 s, 2 s, 4 s, then 5 s at most, each
// drawn between three quarters and the whole of that step so that the beds
// of a ward, cut off together, do not all come back in the same instant.
// A cause retrying cannot mend waits about half a minute instead.
#include <functional>

namespace nimbrel::mqtt {

class ReconnectPacing {
public:
    static constexpr int kFirstMs = 1000;
    static constexpr int kMaxMs = 5000;
    static constexpr int kLastingMs = 30000;

    // unitRandom: a number in [0, 1), drawn for each pause.
    explicit ReconnectPacing(std::function<double()> unitRandom);

    int NextPauseMs(bool lasting);
    void Reset() { m_stepMs = kFirstMs; } // after a connection the broker accepted

private:
    std::function<double()> m_random;
    int m_stepMs = kFirstMs;
};

} // namespace nimbrel::mqtt
