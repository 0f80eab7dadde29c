#pragma once
// What the history has been handed and not yet committed, held within a
// budget of memory. While the disk refuses, the budget holds: the oldest
// trend points go first, then the oldest records that are not alarms, and
// alarm records only when nothing else is left. What was dropped is counted,
// so the station can say so.
#include "station/HistoryTypes.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <utility>
#include <vector>

namespace nimbrel::station {

struct PendingBatch {
    std::vector<StoredRecord> records;
    std::vector<std::uint64_t> tickets; // one a record
    std::vector<std::pair<QString, TrendPoint>> trend;
    std::map<QString, station::Bag> bags;
    bool hasAlarm = false;

    bool Empty() const { return records.empty() && trend.empty() && bags.empty(); }
    std::uint64_t UpTo() const { return tickets.empty() ? 0 : tickets.back(); }
};

struct DroppedWrites {
    std::int64_t trend = 0;
    std::int64_t records = 0;
    std::int64_t alarms = 0;
    bool Any() const { return trend + records + alarms > 0; }
};

class PendingWrites {
public:
    explicit PendingWrites(std::size_t budgetBytes) : m_budget(budgetBytes) {}

    // The record's ticket: it is on disk once the writer's commits reach it.
    std::uint64_t AddRecord(StoredRecord r, bool alarm);
    void AddTrend(const QString& bed, const TrendPoint& t);
    void AddBag(const QString& bed, const station::Bag& bag);

    // The records alone (a prompt commit), or everything.
    PendingBatch TakeRecords();
    PendingBatch TakeAll();
    // A commit that failed: its writes go back in front of what came since,
    // then the budget applies again.
    void PutBack(PendingBatch&& batch);

    bool HasRecords() const { return !m_records.empty(); }
    bool HasTrendOrBags() const { return !m_trend.empty() || !m_bags.empty(); }
    bool Empty() const { return m_records.empty() && !HasTrendOrBags(); }
    std::size_t Bytes() const { return m_bytes; }
    const DroppedWrites& Dropped() const { return m_dropped; }
    const std::map<QString, station::Bag>& Bags() const { return m_bags; }

private:
    struct Entry {
        StoredRecord record;
        std::uint64_t ticket = 0;
        bool alarm = false;
    };
    static std::size_t SizeOf(const StoredRecord& r);
    static std::size_t SizeOf(const QString& bed);
    void Enforce();
    bool DropOldestRecord(bool alarms);

    std::size_t m_budget;
    std::size_t m_bytes = 0;
    std::uint64_t m_nextTicket = 1;
    std::deque<Entry> m_records;
    std::deque<std::pair<QString, TrendPoint>> m_trend;
    std::map<QString, station::Bag> m_bags;
    DroppedWrites m_dropped;
};

} // namespace nimbrel::station
