#include "station/InfusionOrder.h"

#include "station/DripRate.h"

#include <cmath>

namespace nimbrel::station {

QString OrderDetail(const InfusionOrder& order)
{
    QString detail = QStringLiteral("%1 ml/h").arg(order.rateMlH, 0, 'f', 1);
    if (order.volumeMl > 0)
        detail += QStringLiteral(", %1 ml").arg(order.volumeMl, 0, 'f', 0);
    return detail +
           QStringLiteral(", ±%1 % %2 min").arg(order.tolerance.deviationPct).arg(order.tolerance.deviationMin);
}

namespace {

// Since when `on` has held, or none: it does not hold now.
bool HeldFor(std::optional<std::int64_t>& since, bool on, std::int64_t nowMs, std::int64_t forMs)
{
    if (!on) {
        since.reset();
        return false;
    }
    if (!since)
        since = nowMs;
    return nowMs - *since >= forMs;
}

} // namespace

OrderWatch::Verdict OrderWatch::Judge(const InfusionOrder& order, const Rates& rates, int dropsPerMl,
                                      std::int64_t nowMs)
{
    if (!order.Active())
        return m_verdict;
    // 0: no drip set known, no rate in drops to judge against.
    const double ordered = dropsPerMl > 0 ? DropsPerMinuteOf(order.rateMlH, dropsPerMl) : 0;
    if (rates.quick) {
        // More drops than a chamber forms one by one is a stream: free flow at once.
        const bool stream = *rates.quick > kMostCountableDropsPerS * 60.0;
        const bool over = ordered > 0 && *rates.quick > kFreeFlowFactor * ordered;
        m_verdict.freeFlow = HeldFor(m_overSinceMs, over, nowMs, kFreeFlowMs) || stream;
    }
    if (rates.shown && ordered > 0) {
        const bool outside = std::abs(*rates.shown - ordered) * 100.0 > order.tolerance.deviationPct * ordered;
        const std::int64_t forMs = static_cast<std::int64_t>(order.tolerance.deviationMin) * 60 * 1000;
        m_verdict.deviation = HeldFor(m_outsideSinceMs, outside, nowMs, forMs);
    }
    return m_verdict;
}

} // namespace nimbrel::station
