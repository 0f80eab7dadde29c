#pragma once
// One bed's trend over the last hour, from the history: the value (the
// second's lowest and highest as a band, its last as a line) and the alarm
// level, the periods of the bed's alarm shaded red, and in drip mode the
// drops of each minute on an axis of their own.
#include "station/StationHistory.h"

#include <QWidget>

class QChartView;

namespace nimbrel::station {

inline constexpr std::int64_t kTrendSpanMs = kHourMs;

class TrendWindow final : public QWidget {
    Q_OBJECT
public:
    TrendWindow(const StationHistory& history, QString bed, std::int64_t nowMs, QWidget* parent = nullptr);

    // Reads the last hour again.
    void Reload(std::int64_t nowMs);
    int Points() const { return m_points; }
    int AlarmPeriodsShown() const { return m_alarmPeriods; }

private:
    const StationHistory& m_history;
    QString m_bed;
    QChartView* m_view;
    int m_points = 0;
    int m_alarmPeriods = 0;
};

// The bed's alarm periods in [from, to] from its records: pairs of start and
// end, an alarm still on running to `to`.
std::vector<std::pair<std::int64_t, std::int64_t>> AlarmPeriods(const std::vector<StoredRecord>& records,
                                                                std::int64_t from, std::int64_t to);

} // namespace nimbrel::station
