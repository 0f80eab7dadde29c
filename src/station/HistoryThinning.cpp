/*
 * Walks the trend tables bed by bed and then the old records, doing a limited piece of work in
 * each Step. The place in the walk (phase, bed, step within the bed) is kept in members between
 * calls, so the caller can do other work on the connection in between. The helpers run inside the
 * transaction that Step opened; a failing one rolls it back through Fail, which ends the run.
 */
#include "station/HistoryThinning.h"

#include "station/HistorySchema.h"
#include "station/HistoryTypes.h"

#include <QSqlQuery>
#include <QVariant>

#include <limits>
#include <optional>
#include <vector>

namespace nimbrel::station {

namespace {

constexpr std::int64_t kEarliest = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kLatest = std::numeric_limits<std::int64_t>::max();

// Rounds down to the minute's start, also before zero, where % alone would give a negative rest:
// -1 has the rest 59999 and falls in the minute at -60000.
std::int64_t MinuteOf(std::int64_t ts)
{
    const std::int64_t r = ((ts % kMinuteMs) + kMinuteMs) % kMinuteMs;
    return ts - r;
}

using Minute = StoredTrend;

} // namespace

// The limits are taken from nowMs once, so a run spread over many slices judges its rows against
// one moment.
HistoryThinning::HistoryThinning(const QString& connection, std::int64_t nowMs)
    : m_db(QSqlDatabase::database(connection, false)), m_fine(nowMs - kFineTrendMs), m_coarse(nowMs - kCoarseTrendMs),
      m_ahead(nowMs + kTrendAheadMs), m_records(nowMs - kRecordMs)
{}

// Its false looks the same as a helper's "nothing more", so Step looks at m_error after a helper
// returns false to tell the two apart.
bool HistoryThinning::Fail(const QSqlQuery& q)
{
    m_error = ReasonOf(q);
    m_db.rollback();
    m_phase = Phase::Done;
    return false;
}

// Moves to the next name after m_bed, so beds already done are not visited again and one added
// behind the walk waits for the next run. False means no further bed, or a failure.
bool HistoryThinning::NextBed(const char* table)
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT bed FROM %1 WHERE bed > ? ORDER BY bed LIMIT 1").arg(QLatin1String(table)));
    // The first bed: after every name, even the empty one.
    q.addBindValue(m_haveBed ? m_bed : QStringLiteral(""));
    if (!q.exec())
        return Fail(q);
    if (!m_haveBed) {
        // `bed > ''` skips a bed named '' (none is): look for it alone.
        QSqlQuery empty(m_db);
        empty.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE bed = '' LIMIT 1").arg(QLatin1String(table)));
        if (empty.exec() && empty.next()) {
            m_haveBed = true;
            m_bed = QStringLiteral("");
            m_bedStep = 0;
            return true;
        }
    }
    if (!q.next())
        return false;
    m_haveBed = true;
    m_bed = q.value(0).toString();
    m_bedStep = 0;
    return true;
}

// Returns true when rows of the range are left. With 5000 rows to drop, the row at offset 2000
// becomes the exclusive end and 2000 rows go; the second call does the same, and the third drops
// the last 1000 and returns false. Times are unique within a bed, so the cut cannot split equal
// ones.
bool HistoryThinning::DropRange(const char* table, std::int64_t from, std::int64_t to)
{
    // At most a slice's rows: the end moves in to the row a slice away.
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT ts FROM %1 WHERE bed = ? AND ts >= ? AND ts < ? ORDER BY ts LIMIT 1 OFFSET ?")
                  .arg(QLatin1String(table)));
    q.addBindValue(m_bed);
    q.addBindValue(static_cast<qlonglong>(from));
    q.addBindValue(static_cast<qlonglong>(to));
    q.addBindValue(kThinSliceRows);
    if (!q.exec())
        return Fail(q);
    const bool more = q.next();
    if (more)
        to = q.value(0).toLongLong();
    q.finish();
    QSqlQuery del(m_db);
    del.prepare(QStringLiteral("DELETE FROM %1 WHERE bed = ? AND ts >= ? AND ts < ?").arg(QLatin1String(table)));
    del.addBindValue(m_bed);
    del.addBindValue(static_cast<qlonglong>(from));
    del.addBindValue(static_cast<qlonglong>(to));
    if (!del.exec())
        return Fail(del);
    return more;
}

// Merges the oldest seconds of the bed into minutes and deletes what it merged. Returns true when
// the slice was full, as more may follow.
bool HistoryThinning::ThinSecondsOfBed()
{
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT ts, min, max, last, level, drops FROM trend WHERE bed = ? AND ts < ?"
                             " ORDER BY ts LIMIT ?"));
    q.addBindValue(m_bed);
    q.addBindValue(static_cast<qlonglong>(m_fine));
    q.addBindValue(kThinSliceRows);
    if (!q.exec())
        return Fail(q);
    std::vector<Minute> rows;
    while (q.next())
        rows.push_back(ReadTrend(q));
    q.finish();
    if (rows.empty())
        return false;
    const bool full = rows.size() == static_cast<std::size_t>(kThinSliceRows);
    // A full slice may end inside a minute: that minute waits for the next
    // slice, unless the slice holds nothing else (a bed that sent a
    // minute's worth of points and more: merged as it comes).
    std::int64_t end = m_fine;
    // One point a second from 0 to 1999 s fills a slice: the last one lies in the minute at 1980
    // s, so that becomes the end and the 20 points from there on wait.
    if (full)
        end = MinuteOf(rows.back().ts) > MinuteOf(rows.front().ts) ? MinuteOf(rows.back().ts) : rows.back().ts + 1;

    std::vector<Minute> minutes;
    for (const Minute& r : rows) {
        if (r.ts >= end)
            break;
        const std::int64_t minute = MinuteOf(r.ts);
        if (minutes.empty() || minutes.back().ts != minute) {
            // A minute's first second supplies its starting values, and its time is then moved to
            // the minute's start.
            minutes.push_back(r);
            minutes.back().ts = minute;
            continue;
        }
        Minute& m = minutes.back();
        m.min = std::min(m.min, r.min);
        m.max = std::max(m.max, r.max);
        m.last = r.last; // in order of time: the latest second's
        m.level = r.level;
        // A minute has no drops, rather than zero, until one of its seconds brings a count.
        if (r.drops)
            m.drops = m.drops.value_or(0) + *r.drops;
    }
    QSqlQuery up(m_db);
    // A minute already thinned (a late point of a bed) takes the new seconds in.
    up.prepare(QStringLiteral(
        "INSERT INTO trend_minutes (bed, ts, min, max, last, level, drops) VALUES (?, ?, ?, ?, ?, ?, ?)"
        " ON CONFLICT (bed, ts) DO UPDATE SET min = MIN(min, excluded.min), max = MAX(max, excluded.max),"
        " last = excluded.last, level = excluded.level,"
        " drops = CASE WHEN drops IS NULL THEN excluded.drops WHEN excluded.drops IS NULL THEN drops"
        " ELSE drops + excluded.drops END"));
    // The minutes written here and the seconds deleted below share Step's transaction. Were they
    // committed apart, a stop in between would add the same drops a second time on the next run.
    for (const Minute& m : minutes) {
        BindTrend(up, m_bed, m);
        if (!up.exec())
            return Fail(up);
    }
    QSqlQuery del(m_db);
    del.prepare(QStringLiteral("DELETE FROM trend WHERE bed = ? AND ts < ?"));
    del.addBindValue(m_bed);
    del.addBindValue(static_cast<qlonglong>(end));
    if (!del.exec())
        return Fail(del);
    return full;
}

// An event not yet recorded stays whatever its age, because RecordLeftOver may still need its
// detail.
bool HistoryThinning::DropOldRecords()
{
    // The received events' keys go with the records they kept once.
    bool more = false;
    for (const char* sql : {"DELETE FROM records WHERE id IN (SELECT id FROM records WHERE ms < ? ORDER BY ms LIMIT ?)",
                            "DELETE FROM received_events WHERE id IN (SELECT id FROM received_events"
                            " WHERE ms < ? AND recorded = 1 ORDER BY ms LIMIT ?)"}) {
        QSqlQuery q(m_db);
        q.prepare(QLatin1String(sql));
        q.addBindValue(static_cast<qlonglong>(m_records));
        q.addBindValue(kThinSliceRows);
        if (!q.exec())
            return Fail(q);
        // A full count only hints at more: exactly 2000 old rows cost one further pass that finds
        // nothing.
        more = more || q.numRowsAffected() == kThinSliceRows;
    }
    return more;
}

// True asks for another call, even when this slice found no row to change. On an error the
// transaction is already rolled back, so those paths return without reaching the commit.
bool HistoryThinning::Step()
{
    if (m_phase == Phase::Done)
        return false;
    if (!m_db.transaction()) {
        m_error = ReasonOf(m_db);
        m_phase = Phase::Done;
        return false;
    }
    bool more = false; // more of the current bed's step
    switch (m_phase) {
    case Phase::Seconds:
    case Phase::Minutes: {
        const char* table = m_phase == Phase::Seconds ? "trend" : "trend_minutes";
        if (!m_haveBed && !NextBed(table)) {
            if (!m_error.isEmpty())
                return false;
            // An empty table is passed over: the next phase starts at the next call.
            m_phase = m_phase == Phase::Seconds ? Phase::Minutes : Phase::Records;
            m_haveBed = false;
            break;
        }
        // The added one keeps a point dated exactly at the limit.
        if (m_bedStep == 0)
            more = DropRange(table, m_ahead + 1, kLatest);
        else if (m_phase == Phase::Seconds)
            more = ThinSecondsOfBed();
        else
            more = DropRange(table, kEarliest, m_coarse);
        if (!m_error.isEmpty())
            return false;
        // The step advances only when the current one has nothing more. After step 0 it becomes 1
        // and the bed stays; after step 1 it becomes 2, and NextBed sets it back to 0 for the bed
        // it finds.
        if (!more && ++m_bedStep > 1) {
            // The bed is done: the next one, or the next table.
            if (!NextBed(table)) {
                if (!m_error.isEmpty())
                    return false;
                m_phase = m_phase == Phase::Seconds ? Phase::Minutes : Phase::Records;
                // Cleared so that the next table is walked from its first name, not from this
                // bed's.
                m_haveBed = false;
            }
        }
        break;
    }
    case Phase::Records:
        if (!DropOldRecords()) {
            if (!m_error.isEmpty())
                return false;
            m_phase = Phase::Done;
        }
        break;
    case Phase::Done:
        break;
    }
    if (!m_db.commit()) {
        m_error = ReasonOf(m_db);
        m_db.rollback();
        m_phase = Phase::Done;
        return false;
    }
    return m_phase != Phase::Done;
}

} // namespace nimbrel::station
