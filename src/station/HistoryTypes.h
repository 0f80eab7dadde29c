#pragma once
// What the station's history holds, how long, and within which limits.
#include "station/WardStation.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace nimbrel::station {

inline constexpr std::int64_t kHourMs = 3600 * 1000;
inline constexpr std::int64_t kMinuteMs = 60 * 1000;
inline constexpr std::int64_t kFineTrendMs = 24 * kHourMs;
inline constexpr std::int64_t kCoarseTrendMs = 31 * 24 * kHourMs;
inline constexpr std::int64_t kRecordMs = 366 * 24 * kHourMs;
// A trend point dated further ahead of the station's clock than this is a
// bed's clock gone wrong: thinning drops it, or it would stay for good.
inline constexpr std::int64_t kTrendAheadMs = 24 * kHourMs;

struct HistoryLimits {
    // A record's detail beyond this many bytes of UTF-8 is cut, and says so:
    // the protocol's largest event is far below it.
    std::size_t mostDetailBytes = 4096;
    // What one bed's records may take on disk (their texts and a row's
    // overhead): past it its oldest records that are not alarms go first,
    // so one bed cannot fill the disk. 8 MiB is about 40,000 events.
    std::int64_t bedQuotaBytes = 8 << 20;
    // What may wait in memory for the disk.
    std::size_t pendingBudgetBytes = 32 << 20;
    // Trend points and bags are committed together this often: every commit
    // rewrites each bed's last page, so fewer commits write less.
    int trendBatchMs = 60 * 1000;
    // Records that are not alarms wait at most this long.
    int recordBatchMs = 1000;
    // How long the window waits for an alarm's commit before it shows the
    // alarm anyway: a commit takes a few ms (one sync of the log); a disk
    // slower than this must not hold the alarm off the screen.
    int alarmCommitWaitMs = 15;
};

struct StoredRecord {
    std::int64_t ms = 0;
    QString bed;
    QString kind;
    QString detail;
    // A bed's event: its record is written once, whatever else delivered it
    // (received_events, HistorySchema.cpp).
    std::optional<EventKey> event = std::nullopt;
    // The event as it came off the network, kept before the broker's
    // acknowledgement went out: a line of received_events, not of records.
    bool received = false;
};

struct StoredTrend {
    std::int64_t ts = 0;
    double min = 0, max = 0, last = 0, level = 0;
    std::optional<std::int64_t> drops;
};

// The kinds that are not alarms: gathered before a commit, and the first
// to go when memory or a bed's quota runs short.
const std::vector<QString>& BatchedRecordKinds();
// The kinds committed at once: those the window shows as an alarm.
bool IsAlarmRecordKind(const QString& kind);

// What a record takes on disk, for the quota: its texts in UTF-8 and a row's overhead.
inline constexpr int kRecordRowCost = 32;
std::int64_t RecordCost(const StoredRecord& r);

} // namespace nimbrel::station
