#pragma once
// The rate a physician ordered for a bed's drip, and its supervision: the
// drip judged against the order after each second of its trend.
//
// The order is the nurse's, entered at the station: a rate in ml/h (or in
// drops a minute, turned into ml/h with the bed's drip set) and, when given,
// the volume to be infused. It belongs to the bag hung: a new bag ends it,
// and so does the nurse. Its alarms, beside the bed's own:
//   rate deviation (medium)  the rate over kShownRateWindowMs outside
//                            ±deviationPct of the order for deviationMin;
//   free flow (high)         the rate over kQuickRateWindowMs above
//                            kFreeFlowFactor × the order for
//                            kFreeFlowMs, or more drops a second than a drip
//                            chamber forms apart (kMostCountableDropsPerS): a
//                            stream, whatever was ordered;
//   volume reached (medium)  the volume to be infused has run in.
// A rate is judged only while the trend gives one, so a bed whose trend
// stops raises no rate alarm: it is lost, and that is its own alarm.
#include <QString>

#include <cstdint>
#include <optional>

namespace nimbrel::station {

inline constexpr double kFreeFlowFactor = 2.0;
inline constexpr std::int64_t kFreeFlowMs = 30 * 1000;
inline constexpr double kMostCountableDropsPerS = 5.0;

// How far and how long a drip may stray from its order.
struct OrderTolerance {
    int deviationPct = 25;
    int deviationMin = 2;
};

struct InfusionOrder {
    double rateMlH = 0;  // 0: no order
    double volumeMl = 0; // to be infused; 0: none given
    double givenMl = 0;  // run in since the order, from the drops of the trend
    OrderTolerance tolerance;

    bool Active() const { return rateMlH > 0; }
    // Within a millionth of a ml: the drops' millilitres are summed in floating point.
    bool VolumeReached() const { return Active() && volumeMl > 0 && givenMl + 1e-6 >= volumeMl; }
};

// What a record of the order says: "120 ml/h, 500 ml, ±25 % 2 min".
QString OrderDetail(const InfusionOrder& order);

// The rate conditions of one bed's order, judged second by second.
class OrderWatch {
public:
    struct Verdict {
        bool deviation = false;
        bool freeFlow = false;
    };

    // The drops a minute over the quick and the shown window (none: too
    // little trend to tell).
    struct Rates {
        std::optional<double> quick;
        std::optional<double> shown;
    };
    // After a trend second at nowMs, with the bed's drip set; a rate not
    // known changes nothing of what it judges.
    Verdict Judge(const InfusionOrder& order, const Rates& rates, int dropsPerMl, std::int64_t nowMs);
    // A new order, a new bag, or a new monitoring: judged from scratch.
    void Reset() { *this = OrderWatch(); }

private:
    std::optional<std::int64_t> m_outsideSinceMs;
    std::optional<std::int64_t> m_overSinceMs;
    Verdict m_verdict;
};

} // namespace nimbrel::station
