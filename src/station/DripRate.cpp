/*
 * Queues the trend seconds in order of arrival and, when a rate is asked for, sums them from the
 * newest back to the window's start. Add trims the queue as it goes, so a query changes nothing.
 */
#include "station/DripRate.h"

#include <algorithm>

namespace nimbrel::station {

namespace {

constexpr double kMinuteMs = 60.0 * 1000.0;

} // namespace

void DripRate::Add(std::int64_t nowMs, std::int64_t drops, int periodMs)
{
    if (periodMs <= 0 || drops < 0)
        return;
    m_seconds.push_back({nowMs, drops, periodMs});
    const std::int64_t keepFrom = nowMs - std::max(kShownRateWindowMs, kQuickRateWindowMs);
    // A second exactly one window old goes, matching the strict comparison in DropsPerMinute.
    while (!m_seconds.empty() && m_seconds.front().atMs <= keepFrom)
        m_seconds.pop_front();
}

std::optional<double> DripRate::DropsPerMinute(std::int64_t nowMs, std::int64_t windowMs) const
{
    std::int64_t drops = 0;
    std::int64_t coveredMs = 0;
    for (auto s = m_seconds.rbegin(); s != m_seconds.rend() && s->atMs > nowMs - windowMs; ++s) {
        if (s->atMs > nowMs)
            continue;
        drops += s->drops;
        coveredMs += s->periodMs;
    }
    if (coveredMs * 2 < windowMs)
        return std::nullopt;
    // With a 60 s window, 30 covered seconds holding 20 drops give 20 * 60000 / 30000 = 40 drops a
    // minute; 29 covered seconds give no rate.
    return static_cast<double>(drops) * kMinuteMs / static_cast<double>(coveredMs);
}

std::optional<double> DripRate::MlPerHour(std::int64_t nowMs, std::int64_t windowMs, int dropsPerMl) const
{
    const std::optional<double> perMinute = DropsPerMinute(nowMs, windowMs);
    if (!perMinute || dropsPerMl <= 0)
        return std::nullopt;
    return MlPerHourOf(*perMinute, dropsPerMl);
}

double DropsPerMinuteOf(double mlPerHour, int dropsPerMl) { return mlPerHour * dropsPerMl / 60.0; }

double MlPerHourOf(double dropsPerMinute, int dropsPerMl)
{
    return dropsPerMl > 0 ? dropsPerMinute * 60.0 / dropsPerMl : 0.0;
}

} // namespace nimbrel::station
