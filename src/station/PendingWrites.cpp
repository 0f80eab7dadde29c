/*
 * Holds records, trend points and bags in memory until a writer takes them as a batch, and puts a
 * failed batch back in its old order. Both deques run oldest to newest, and m_bytes follows their
 * estimated size through adds, takes, returns and drops; bags are not counted in it. Adding a
 * record or trend point, or putting a batch back, ends in Enforce(), which drops from the old end
 * until the budget is met.
 */
#include "station/PendingWrites.h"

#include <algorithm>

namespace nimbrel::station {

std::size_t PendingWrites::SizeOf(const StoredRecord& r)
{
    return sizeof(Entry) + static_cast<std::size_t>(r.bed.size() + r.kind.size() + r.detail.size()) * sizeof(QChar);
}

std::size_t PendingWrites::SizeOf(const QString& bed)
{
    return sizeof(std::pair<QString, TrendPoint>) + static_cast<std::size_t>(bed.size()) * sizeof(QChar);
}

std::uint64_t PendingWrites::AddRecord(StoredRecord r, bool alarm)
{
    // Measured before the move below: a moved-from record could measure smaller, and the later
    // subtraction of its full size would wrap the unsigned m_bytes.
    m_bytes += SizeOf(r);
    const std::uint64_t ticket = m_nextTicket++;
    m_records.push_back(Entry{std::move(r), ticket, alarm});
    Enforce();
    return ticket;
}

void PendingWrites::AddTrend(const QString& bed, const TrendPoint& t)
{
    m_bytes += SizeOf(bed);
    m_trend.emplace_back(bed, t);
    Enforce();
}

void PendingWrites::AddBag(const QString& bed, const station::Bag& bag)
{
    // A bed's latest bag replaces the one before: at most one a bed.
    m_bags[bed] = bag;
}

PendingBatch PendingWrites::TakeRecords()
{
    PendingBatch batch;
    batch.records.reserve(m_records.size());
    batch.tickets.reserve(m_records.size());
    for (Entry& e : m_records) {
        m_bytes -= SizeOf(e.record);
        batch.hasAlarm = batch.hasAlarm || e.alarm;
        batch.records.push_back(std::move(e.record));
        batch.tickets.push_back(e.ticket);
    }
    m_records.clear();
    return batch;
}

PendingBatch PendingWrites::TakeAll()
{
    PendingBatch batch = TakeRecords();
    batch.trend.assign(std::make_move_iterator(m_trend.begin()), std::make_move_iterator(m_trend.end()));
    m_trend.clear();
    batch.bags.swap(m_bags);
    m_bytes = 0;
    return batch;
}

void PendingWrites::PutBack(PendingBatch&& batch)
{
    // Walked backwards because push_front reverses: tickets 5, 6, 7 go in as 7, 6, 5 and stand in
    // order again.
    for (std::size_t i = batch.records.size(); i-- > 0;) {
        m_bytes += SizeOf(batch.records[i]);
        // The batch has no alarm flag for each record, so it is worked out from the kind, before
        // the move takes the kind away.
        const bool alarm = IsAlarmRecordKind(batch.records[i].kind);
        m_records.push_front(Entry{std::move(batch.records[i]), batch.tickets[i], alarm});
    }
    for (auto it = batch.trend.rbegin(); it != batch.trend.rend(); ++it) {
        m_bytes += SizeOf(it->first);
        m_trend.push_front(std::move(*it));
    }
    // A bag set since the failed commit is newer than the one coming back.
    for (auto& [bed, bag] : batch.bags)
        m_bags.emplace(bed, bag);
    Enforce();
}

bool PendingWrites::DropOldestRecord(bool alarms)
{
    const auto it =
        std::find_if(m_records.begin(), m_records.end(), [alarms](const Entry& e) { return e.alarm == alarms; });
    if (it == m_records.end())
        return false;
    m_bytes -= SizeOf(it->record);
    ++(alarms ? m_dropped.alarms : m_dropped.records);
    m_records.erase(it);
    return true;
}

void PendingWrites::Enforce()
{
    // The search for an alarm record runs only after the one for an ordinary record has found
    // nothing.
    while (m_bytes > m_budget) {
        if (!m_trend.empty()) {
            m_bytes -= SizeOf(m_trend.front().first);
            m_trend.pop_front();
            ++m_dropped.trend;
        } else if (!DropOldestRecord(false) && !DropOldestRecord(true)) {
            break;
        }
    }
}

} // namespace nimbrel::station
