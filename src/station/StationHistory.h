#pragma once
// The station's history in SQLite (write-ahead log, every commit synced):
// every record of the station (alarms and their ends, pauses, the beds'
// events, refused messages), the beds' trend, and the bags entered.
//
// An alarm's record is committed before Record() returns, so it is on disk
// before the window shows it; what else comes (trend points, events, other
// records, the bags' volumes) is gathered and committed once a second by
// Flush(), so a crash loses at most the last second of it.
//
// Retention: the trend is kept a second at a time for kFineTrendMs, then
// thinned to one point a minute (the lowest low, highest high, the last value,
// level and the minute's drops) and dropped after kCoarseTrendMs; records are
// dropped after kRecordMs. Thin() does this, at the open and every hour.
#include "station/WardStation.h"

#include <QSqlDatabase>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace nimbrel::station {

inline constexpr std::int64_t kHourMs = 3600 * 1000;
inline constexpr std::int64_t kFineTrendMs = 24 * kHourMs;
inline constexpr std::int64_t kCoarseTrendMs = 31 * 24 * kHourMs;
inline constexpr std::int64_t kRecordMs = 366 * 24 * kHourMs;

struct StoredRecord {
    std::int64_t ms = 0;
    QString bed;
    QString kind;
    QString detail;
};

struct StoredTrend {
    std::int64_t ts = 0;
    double min = 0, max = 0, last = 0, level = 0;
    std::optional<std::int64_t> drops;
};

class StationHistory {
public:
    StationHistory();
    ~StationHistory();
    StationHistory(const StationHistory&) = delete;
    StationHistory& operator=(const StationHistory&) = delete;

    // $XDG_DATA_HOME/nimbrel-station/ ($HOME/.local/share when unset).
    static QString DefaultFolder();
    // Opens or makes history.sqlite in `folder`; an empty string, or why not.
    QString Open(const QString& folder);
    bool IsOpen() const;
    QString FilePath() const { return m_path; }

    void Record(const station::Record& r);
    void Trend(const QString& bed, const TrendPoint& t);
    void Bag(const QString& bed, const station::Bag& bag);
    // Commits what was gathered; false when the database refused.
    bool Flush();
    void Thin(std::int64_t nowMs);

    std::map<QString, station::Bag> Bags() const;
    // Records with ms in [fromMs, toMs], of one bed or all (empty bed), oldest first, at most `limit`.
    std::vector<StoredRecord> Records(const QString& bed, std::int64_t fromMs, std::int64_t toMs,
                                      int limit = 100000) const;
    std::vector<StoredTrend> TrendOf(const QString& bed, std::int64_t fromTs) const;

    // The kinds committed at once: those the window shows as an alarm.
    static bool IsAlarmKind(const QString& kind);

private:
    bool Exec(const QString& sql);
    bool InsertRecord(const StoredRecord& r);

    QString m_connection;
    QString m_path;
    std::vector<StoredRecord> m_records;
    std::vector<std::pair<QString, TrendPoint>> m_trend;
    std::map<QString, station::Bag> m_bags;
};

} // namespace nimbrel::station
