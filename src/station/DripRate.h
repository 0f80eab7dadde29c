#pragma once
// A drip's rate a nurse can trust, from the drops of each trend second as the
// station receives them.
//
// The bedside's own figure (`flow_ml_h`) is the drops of the last full
// minute, so it lags a change by up to two minutes. Here the rate is the
// drops of the seconds received within a window of the station's clock,
// over the time those seconds cover: a second lost on the way (the trend is
// sent at QoS 0) is left out of both, so it neither slows nor speeds the
// figure. A window whose seconds cover less than half of it has no rate: the
// trend stopped, or began only now. The station's clock, not the bed's `ts`,
// places the seconds, so a bed's clock set wrong moves no figure.
#include <cstdint>
#include <deque>
#include <optional>

namespace nimbrel::station {

// The window free flow is judged on: short, so a stream is seen soon.
inline constexpr std::int64_t kQuickRateWindowMs = 15 * 1000;
// The window of the figure shown and of a rate's deviation from its order:
// long enough that a drip of 40 drops a minute reads to a drop (2.5 %),
// where 15 s reads to 10 % and a drip 30 % off could seem 20 % off.
inline constexpr std::int64_t kShownRateWindowMs = 60 * 1000;

class DripRate {
public:
    // A trend second of `periodMs` with `drops` in it, received at nowMs.
    void Add(std::int64_t nowMs, std::int64_t drops, int periodMs);
    // Monitoring began again: what came before is another drip.
    void Clear() { m_seconds.clear(); }

    // Drops a minute over the window that ends at nowMs, or none.
    std::optional<double> DropsPerMinute(std::int64_t nowMs, std::int64_t windowMs) const;
    std::optional<double> MlPerHour(std::int64_t nowMs, std::int64_t windowMs, int dropsPerMl) const;

private:
    struct Second {
        std::int64_t atMs = 0;
        std::int64_t drops = 0;
        int periodMs = 0;
    };
    std::deque<Second> m_seconds; // received within the longest window
};

// Drops a minute at `mlPerHour`, and back, for a drip set of dropsPerMl.
double DropsPerMinuteOf(double mlPerHour, int dropsPerMl);
double MlPerHourOf(double dropsPerMinute, int dropsPerMl);

} // namespace nimbrel::station
