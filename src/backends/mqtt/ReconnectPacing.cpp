/*
 * Doubles a stored step up to its cap and draws each pause from it; a lasting cause takes its own
 * step and leaves the stored one as it was.
 */
#include "backends/mqtt/ReconnectPacing.h"

#include <algorithm>
#include <utility>

namespace nimbrel::mqtt {

ReconnectPacing::ReconnectPacing(std::function<double()> unitRandom) : m_random(std::move(unitRandom)) {}

int ReconnectPacing::NextPauseMs(bool lasting)
{
    const int step = lasting ? kLastingMs : m_stepMs;
    if (!lasting)
        m_stepMs = std::min(m_stepMs * 2, kMaxMs);
    const double share = 0.75 + 0.25 * std::clamp(m_random(), 0.0, 1.0);
    // A step of 1000 gives 750 to 1000 ms.
    return std::clamp(static_cast<int>(step * share), step * 3 / 4, step);
}

} // namespace nimbrel::mqtt
