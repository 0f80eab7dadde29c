/*
 * Computes the value a virtual input shows at a given time from the one set by hand, as repeated
 * dips or as a straight-line change.
 */
#include "backends/board/sim/InputGenerators.h"

#include <cmath>

namespace nimbrel {

DropGenerator::DropGenerator(int input, int perMinute, int depth, int widthMs)
    : m_input(input), m_periodMs(perMinute > 0 ? 60000.0 / perMinute : 0.0), m_depth(depth), m_widthMs(widthMs)
{}

int DropGenerator::ValueAt(int index, std::int64_t ms, int manual) const
{
    if (index != m_input || m_periodMs <= 0.0 || ms < 0)
        return manual;
    // With 20 drops a minute the period is 3000 ms, so 6100 ms gives phase 100, inside a dip wider
    // than that.
    const double phase = std::fmod(static_cast<double>(ms), m_periodMs);
    return phase < m_widthMs ? manual - m_depth : manual;
}

SurfaceFallGenerator::SurfaceFallGenerator(int input, std::int64_t emptyAfterMs, int emptyValue)
    : m_input(input), m_emptyAfterMs(emptyAfterMs), m_emptyValue(emptyValue)
{}

int SurfaceFallGenerator::ValueAt(int index, std::int64_t ms, int manual) const
{
    if (index != m_input || ms <= 0)
        return manual;
    // Tested before the division, so the divisor is above zero there. From 800 to 200 over 1000
    // ms, 250 ms gives 800 - 150 = 650.
    if (ms >= m_emptyAfterMs)
        return m_emptyValue;
    const double gone = static_cast<double>(ms) / static_cast<double>(m_emptyAfterMs);
    return manual + static_cast<int>(std::lround((m_emptyValue - manual) * gone));
}

} // namespace nimbrel
