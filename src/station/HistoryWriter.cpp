/*
 * Queues records, trend points and bags from other threads and commits them in batches on a thread
 * of its own. Callers touch the queue and the counters under m_mutex and wake the worker. Run asks
 * NextWork what is due, takes a batch, releases the lock for the database work and reports through
 * m_done; a refused batch goes back into the queue and is tried again. Between commits the same
 * thread measures beds, trims those over quota and steps the thinning. It uses the connection and
 * the bed costs without the lock, so no other thread may touch them.
 */
#include "station/HistoryWriter.h"

#include "station/HistoryCheckpointer.h"
#include "station/HistorySchema.h"
#include "station/HistoryThinning.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>
#include <cstdio>
#include <sys/stat.h>

namespace nimbrel::station {

namespace {

// Each bag's order, or none: a bag without one has its row removed.
template <typename Fail>
bool WriteOrders(QSqlQuery& q, const std::map<QString, station::Bag>& bags, Fail fail)
{
    for (const auto& [bed, b] : bags) {
        const InfusionOrder& o = b.order;
        // The two statements take different numbers of values, so the statement is prepared anew
        // for each bag and the order's fields are bound only for the insert.
        q.prepare(o.Active() ? QStringLiteral("INSERT OR REPLACE INTO orders (bed, rate_ml_h, volume_ml, given_ml,"
                                              " deviation_pct, deviation_min) VALUES (?, ?, ?, ?, ?, ?)")
                             : QStringLiteral("DELETE FROM orders WHERE bed = ?"));
        q.addBindValue(bed);
        if (o.Active()) {
            q.addBindValue(o.rateMlH);
            q.addBindValue(o.volumeMl);
            q.addBindValue(o.givenMl);
            q.addBindValue(o.tolerance.deviationPct);
            q.addBindValue(o.tolerance.deviationMin);
        }
        if (!q.exec()) {
            fail(q);
            return false;
        }
    }
    return true;
}

} // namespace

namespace {

constexpr auto kRetryEvery = std::chrono::seconds(1);
constexpr auto kFileCheckEvery = std::chrono::seconds(2);
constexpr int kFinalAttempts = 3;
constexpr int kTrimRows = 500;
// A bed over its quota is cut back to this share of it, so the next few
// records do not start another cut.
constexpr double kTrimTarget = 0.9;

// A null QString is bound as SQL NULL, which the NOT NULL columns would refuse, and that would
// fail the whole batch.
QString Text(const QString& s) { return s.isNull() ? QStringLiteral("") : s; }

// The kinds that are not alarms, for SQL: the first to go at a bed's quota.
QString BatchedKindsSql()
{
    // The kinds are the program's own constants, so no text from a bed gets into the SQL here.
    QStringList quoted;
    for (const QString& kind : BatchedRecordKinds())
        quoted << QStringLiteral("'%1'").arg(kind);
    return quoted.join(QLatin1Char(','));
}

// The cast makes length() count bytes; on text it counts characters, and the sum would differ from
// RecordCost, which is added to the same running cost.
QString CostSql()
{
    return QStringLiteral("length(CAST(detail AS BLOB)) + length(CAST(kind AS BLOB)) + length(CAST(bed AS BLOB)) + %1")
        .arg(kRecordRowCost);
}

} // namespace

HistoryWriter::HistoryWriter(QString path, const HistoryLimits& limits)
    : m_path(std::move(path)), m_limits(limits), m_connection([] {
          static std::atomic<int> count{0};
          return QStringLiteral("nimbrel-station-history-writer-%1").arg(count++);
      }()),
      m_pending(limits.pendingBudgetBytes), m_checkpointer(std::make_unique<HistoryCheckpointer>(m_path))
{
    m_thread = std::thread([this] { Run(); });
}

// Blocks until Run has tried to commit what is still pending, so it can take as long as those last
// attempts do.
HistoryWriter::~HistoryWriter()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

// The ticket returned is what WaitCommitted takes. An alarm is prompt whatever urgency the caller
// gives.
std::uint64_t HistoryWriter::Add(StoredRecord r, Urgency urgency)
{
    const bool alarm = IsAlarmRecordKind(r.kind);
    const bool prompt = urgency == Urgency::Prompt || alarm;
    std::uint64_t ticket = 0;
    bool wake = prompt;
    {
        std::lock_guard lock(m_mutex);
        ticket = m_pending.AddRecord(std::move(r), alarm);
        if (prompt)
            ++m_prompt;
        // The first waiting record starts the batch's clock and wakes the worker to work out its
        // deadline again. Later ones leave the clock alone, so a steady stream cannot push the
        // commit back.
        if (!m_recordsSince) {
            m_recordsSince = Clock::now();
            wake = true;
        }
    }
    if (wake)
        m_wake.notify_all();
    return ticket;
}

void HistoryWriter::AddTrend(const QString& bed, const TrendPoint& t)
{
    GatherBatched([&] { m_pending.AddTrend(bed, t); });
}

void HistoryWriter::AddBag(const QString& bed, const station::Bag& bag)
{
    GatherBatched([&] { m_pending.AddBag(bed, bag); });
}

// Runs `hand` with m_mutex held, so it must be short and must not call back into a method that
// locks.
void HistoryWriter::GatherBatched(const std::function<void()>& hand)
{
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        hand();
        if (!m_trendSince) {
            m_trendSince = Clock::now(); // the batch's deadline starts with its first write
            wake = true;
        }
    }
    if (wake)
        m_wake.notify_all();
}

// False means a failed try or a timeout, not a lost record: it stays queued and may still be
// committed later.
bool HistoryWriter::WaitCommitted(std::uint64_t ticket, int waitMs)
{
    std::unique_lock lock(m_mutex);
    m_done.wait_for(lock, std::chrono::milliseconds(waitMs),
                    [&] { return m_committedUpTo >= ticket || m_failedUpTo >= ticket; });
    return m_committedUpTo >= ticket;
}

// Waits for one full commit that begins after the call, and does not wait for a retry if that one
// fails. The numbers let several callers wait at once: one commit answers every request made
// before it took its batch.
bool HistoryWriter::Flush(int waitMs)
{
    std::unique_lock lock(m_mutex);
    const std::uint64_t target = ++m_flushAsked;
    m_wake.notify_all();
    const bool answered =
        m_done.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return m_flushDone >= target; });
    return answered && m_flushOk;
}

void HistoryWriter::Thin(std::int64_t nowMs)
{
    {
        std::lock_guard lock(m_mutex);
        m_thinAsked = nowMs;
        m_maintenanceDue = true;
        // NextWork puts a requested flush ahead of maintenance, which gives this order.
        ++m_flushAsked; // what came before is thinned with the rest
    }
    m_wake.notify_all();
}

// Being idle takes more than the flush: a failed one is answered too, but leaves the queue filled,
// and maintenance may go on after it.
bool HistoryWriter::WaitIdle(int waitMs)
{
    std::unique_lock lock(m_mutex);
    const std::uint64_t target = ++m_flushAsked;
    m_wake.notify_all();
    return m_done.wait_for(lock, std::chrono::milliseconds(waitMs),
                           [&] { return m_flushDone >= target && !m_busy && m_pending.Empty() && !m_maintenanceDue; });
}

bool HistoryWriter::Maintaining() const
{
    std::lock_guard lock(m_mutex);
    return m_maintenanceDue;
}

// The note about a removed file comes first and stays, while m_fault is cleared by the next
// successful commit.
QString HistoryWriter::Fault() const
{
    std::lock_guard lock(m_mutex);
    if (m_removed.isEmpty())
        return m_fault;
    return m_fault.isEmpty() ? m_removed : m_removed + QStringLiteral("; ") + m_fault;
}

int HistoryWriter::Generation() const
{
    std::lock_guard lock(m_mutex);
    return m_generation;
}

DroppedWrites HistoryWriter::Dropped() const
{
    std::lock_guard lock(m_mutex);
    return m_pending.Dropped();
}

std::map<QString, station::Bag> HistoryWriter::PendingBags() const
{
    std::lock_guard lock(m_mutex);
    return m_pending.Bags();
}

// The caller holds m_mutex.
void HistoryWriter::SetFault(const QString& why) { m_fault = why; }

// Called on the worker's thread, since a Qt SQL connection belongs to the thread that made it, and
// without m_mutex held, because the failing path locks it.
bool HistoryWriter::Connect()
{
    CloseHistoryConnection(m_connection);
    m_connected = false;
    // A folder removed with the file is made again: the disk is back when it can be.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    const QString why = OpenHistoryConnection(m_connection, m_path);
    if (!why.isEmpty()) {
        CloseHistoryConnection(m_connection);
        std::lock_guard lock(m_mutex);
        SetFault(why);
        return false;
    }
    struct stat st {};
    // The device and inode identify the file itself, so CheckFile notices when the path leads to
    // another one.
    if (::stat(QFile::encodeName(m_path).constData(), &st) == 0) {
        m_device = st.st_dev;
        m_inode = st.st_ino;
    }
    // The checkpoints are the checkpointer's, beside the commits.
    QSqlQuery(QSqlDatabase::database(m_connection, false)).exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
    m_connected = true;
    // SetDurable does nothing when the setting already matches, so the flag must say FULL here for
    // the next line to reach the database.
    m_durable = true; // the connection's setting as opened
    SetDurable(false);
    // Only at the first connection: nothing of this run is on disk yet, so
    // whatever is left unrecorded is an earlier run's.
    if (!m_leftOverRecorded)
        m_leftOverRecorded = RecordLeftOver();
    return true;
}

// Must be called outside a transaction, where SQLite does not let this setting change. The flag
// follows only a successful change, so a failed one is tried again at the next call that needs it.
void HistoryWriter::SetDurable(bool durable)
{
    if (durable == m_durable)
        return;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (q.exec(durable ? QStringLiteral("PRAGMA synchronous=FULL") : QStringLiteral("PRAGMA synchronous=NORMAL")))
        m_durable = durable;
}

void HistoryWriter::CheckFile()
{
    m_lastFileCheck = Clock::now();
    if (!m_connected)
        return;
    struct stat st {};
    const bool there = ::stat(QFile::encodeName(m_path).constData(), &st) == 0;
    // Another file put in its place has a different inode and is treated like a removal.
    if (there && st.st_dev == m_device && st.st_ino == m_inode)
        return;
    // Writing on would fill a file nobody can open again: a new one, and say so.
    {
        std::lock_guard lock(m_mutex);
        m_removed = QStringLiteral("the history file was removed at %1; what came before it is lost, a new one is kept")
                        .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        ++m_generation;
    }
    // The thinning holds a handle to the connection that Connect is about to remove, and the costs
    // and bed lists describe the old file, so they go first.
    m_thinning.reset();
    m_bedCost.clear();
    m_toMeasure.clear();
    m_overQuota.clear();
    Connect();
    m_checkpointer->Reopen();
}

// Writes the whole batch or nothing, so a caller can put a failed batch back without doubling a
// row. An empty batch succeeds without touching the database.
bool HistoryWriter::Commit(const PendingBatch& batch, bool durable, QString* why)
{
    if (batch.Empty())
        return true;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    SetDurable(durable);
    if (!db.transaction()) {
        *why = ReasonOf(db);
        return false;
    }
    bool ok = true;
    QSqlQuery q(db);
    auto fail = [&](const QSqlQuery& failed) {
        *why = ReasonOf(failed);
        ok = false;
    };
    if (!batch.records.empty()) {
        QSqlQuery received(db);
        QSqlQuery once(db);
        q.prepare(QStringLiteral("INSERT INTO records (ms, bed, kind, detail) VALUES (?, ?, ?, ?)"));
        received.prepare(QStringLiteral("INSERT OR IGNORE INTO received_events (bed, session, seq, ms, ts, detail)"
                                        " VALUES (?, ?, ?, ?, ?, ?)"));
        // The first record of a bed's event marks it recorded; a repeat's
        // (delivered again after the station's restart) finds it so.
        once.prepare(QStringLiteral("INSERT INTO received_events (bed, session, seq, ms, ts, detail, recorded)"
                                    " VALUES (?, ?, ?, ?, ?, NULL, 1) ON CONFLICT (bed, session, seq)"
                                    " DO UPDATE SET recorded = 1, detail = NULL WHERE recorded = 0"));
        for (const StoredRecord& r : batch.records) {
            if (r.event) {
                // An event passes here twice. As it came, it adds a received_events row with
                // recorded = 0. Its record then turns that to 1, which affects one row, and goes
                // on into records. A repeat finds recorded = 1, affects no row and is skipped.
                QSqlQuery& e = r.received ? received : once;
                e.addBindValue(Text(r.bed));
                e.addBindValue(static_cast<qlonglong>(r.event->session));
                e.addBindValue(static_cast<qlonglong>(r.event->seq));
                e.addBindValue(static_cast<qlonglong>(r.ms));
                e.addBindValue(static_cast<qlonglong>(r.event->ts));
                if (r.received)
                    e.addBindValue(Text(r.detail));
                if (!e.exec()) {
                    fail(e);
                    break;
                }
                if (r.received || e.numRowsAffected() == 0)
                    continue; // the event as it came, or one recorded before
            }
            q.addBindValue(static_cast<qlonglong>(r.ms));
            q.addBindValue(Text(r.bed));
            q.addBindValue(r.kind);
            q.addBindValue(Text(r.detail));
            if (!q.exec()) {
                fail(q);
                break;
            }
        }
    }
    if (ok && !batch.trend.empty()) {
        // A point sent again for the same bed and second replaces the earlier one instead of
        // failing on the key.
        q.prepare(QStringLiteral("INSERT OR REPLACE INTO trend (bed, ts, min, max, last, level, drops)"
                                 " VALUES (?, ?, ?, ?, ?, ?, ?)"));
        for (const auto& [bed, t] : batch.trend) {
            BindTrend(q, bed, StoredTrend{t.ts, t.min, t.max, t.last, t.level, t.drops});
            if (!q.exec()) {
                fail(q);
                break;
            }
        }
    }
    if (ok && !batch.bags.empty()) {
        q.prepare(QStringLiteral("INSERT OR REPLACE INTO bags (bed, bag_ml, used_ml) VALUES (?, ?, ?)"));
        for (const auto& [bed, b] : batch.bags) {
            q.addBindValue(bed);
            q.addBindValue(b.bagMl);
            q.addBindValue(b.usedMl);
            if (!q.exec()) {
                fail(q);
                break;
            }
        }
    }
    // A bag and its order are written in the same transaction, so a restart does not find one
    // without the other's change.
    if (ok)
        ok = WriteOrders(q, batch.bags, fail);
    // Ends the last statement, so that none is still active on the connection when the transaction
    // closes.
    q.finish();
    if (ok && !db.commit()) {
        *why = ReasonOf(db);
        ok = false;
    }
    if (!ok)
        db.rollback();
    return ok;
}

// The copy and the marking share one transaction, so an event is neither recorded twice nor marked
// without its record. On false nothing has changed, and the next Connect tries again.
bool HistoryWriter::RecordLeftOver()
{
    // Events the broker was told were received, of a station that ended
    // before it recorded them: recorded now, at the bed's time, as told late.
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction())
        return false;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO records (ms, bed, kind, detail) SELECT ts, bed, ?, COALESCE(detail, '')"
                             " FROM received_events WHERE recorded = 0 ORDER BY id"));
    q.addBindValue(record::kEventLate);
    const bool ok =
        q.exec() && q.exec(QStringLiteral("UPDATE received_events SET recorded = 1, detail = NULL WHERE recorded = 0"));
    q.finish();
    if (ok && db.commit())
        return true;
    db.rollback();
    return false;
}

void HistoryWriter::Committed(const PendingBatch& batch)
{
    for (const StoredRecord& r : batch.records) {
        if (r.received)
            continue; // not a record: its record comes on its own
        // A bed without a known cost is measured from the disk, where this batch already is;
        // adding its records as well would count them twice.
        const auto it = m_bedCost.find(r.bed);
        if (it == m_bedCost.end()) {
            m_toMeasure.insert(r.bed); // counts what is on disk, this record with it
            continue;
        }
        it->second += RecordCost(r);
        if (it->second > m_limits.bedQuotaBytes)
            m_overQuota.insert(r.bed);
    }
}

// TOTAL gives 0.0 for a bed without rows, where SUM would give NULL.
bool HistoryWriter::MeasureBed(const QString& bed)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT TOTAL(%1) FROM records WHERE bed = ?").arg(CostSql()));
    q.addBindValue(Text(bed));
    if (!q.exec() || !q.next())
        return false;
    const auto cost = static_cast<std::int64_t>(q.value(0).toDouble());
    m_bedCost[bed] = cost;
    if (cost > m_limits.bedQuotaBytes)
        m_overQuota.insert(bed);
    return true;
}

// Deletes one slice of the bed's records and returns true while the bed is still above the target.
// With the 8 MiB limit the target is 7549747 bytes. False also covers a failure: the bed then
// leaves m_overQuota until a later record finds it over the limit again.
bool HistoryWriter::TrimBed(const QString& bed)
{
    // The oldest records that are not alarms first; alarms only once none is left.
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    std::int64_t& cost = m_bedCost[bed];
    const auto target = static_cast<std::int64_t>(static_cast<double>(m_limits.bedQuotaBytes) * kTrimTarget);
    for (const bool alarms : {false, true}) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT id, %1 FROM records WHERE bed = ? AND kind %2 IN (%3) ORDER BY ms, id LIMIT ?")
                      .arg(CostSql(), alarms ? QStringLiteral("NOT") : QString(), BatchedKindsSql()));
        q.addBindValue(Text(bed));
        q.addBindValue(kTrimRows);
        if (!q.exec())
            return false;
        QVariantList ids;
        std::int64_t freed = 0;
        // Stops at the row that brings the cost down to the target, so a slice may take fewer rows
        // than it selected.
        while (cost - freed > target && q.next()) {
            ids << q.value(0);
            freed += q.value(1).toLongLong();
        }
        q.finish();
        // No record of this sort is left, so the second pass turns to the alarms.
        if (ids.isEmpty())
            continue;
        QStringList marks;
        for (qsizetype i = 0; i < ids.size(); ++i)
            marks << QStringLiteral("?");
        QSqlQuery del(db);
        del.prepare(QStringLiteral("DELETE FROM records WHERE id IN (%1)").arg(marks.join(QLatin1Char(','))));
        for (const QVariant& id : ids)
            del.addBindValue(id);
        if (!db.transaction())
            return false;
        if (!del.exec() || !db.commit()) {
            db.rollback();
            return false;
        }
        // Lowered only after the commit, so a rolled back delete leaves the running cost as it
        // was.
        cost -= freed;
        return cost > target; // more of this bed in the next slice
    }
    return false;
}

// Does one piece of work and returns whether more is left, so Run can commit an alarm between two
// pieces. Measuring comes first because it finds the beds to trim, and thinning waits for both.
bool HistoryWriter::MaintainOnce()
{
    if (!m_connected)
        return false;
    if (!m_toMeasure.empty()) {
        const QString bed = *m_toMeasure.begin();
        // Taken off before the measurement: if that fails, the bed still has no cost, and its next
        // committed record puts it back.
        m_toMeasure.erase(m_toMeasure.begin());
        MeasureBed(bed);
    } else if (!m_overQuota.empty()) {
        const QString bed = *m_overQuota.begin();
        if (!TrimBed(bed))
            m_overQuota.erase(bed);
    } else if (m_thinning) {
        if (!m_thinning->Step()) {
            const QString error = m_thinning->Error();
            m_thinning.reset();
            if (!error.isEmpty()) {
                std::lock_guard lock(m_mutex);
                SetFault(error);
            }
        }
    }
    return !m_toMeasure.empty() || !m_overQuota.empty() || m_thinning;
}

// Needs m_mutex held. The order sets the priorities: a requested flush goes first, even while
// stopping or waiting to retry, and maintenance runs only when no commit is due.
HistoryWriter::Work HistoryWriter::NextWork(Clock::time_point now) const
{
    if (m_flushAsked > m_flushDone)
        return Work::CommitAll;
    if (m_stopping)
        return Work::None;
    const bool failing = m_retryAt.has_value();
    if (failing) // while the disk refuses, a try a second
        return now >= *m_retryAt ? Work::CommitAll : Work::None;
    // Checked before the records' own deadline because this commit takes them along, which saves a
    // second one.
    if (m_trendSince && now - *m_trendSince >= std::chrono::milliseconds(m_limits.trendBatchMs))
        return Work::CommitAll;
    if (m_prompt > 0 || (m_recordsSince && now - *m_recordsSince >= std::chrono::milliseconds(m_limits.recordBatchMs)))
        return Work::Commit;
    if (m_maintenanceDue)
        return Work::Maintain;
    return Work::None;
}

// While the disk refuses, the batches' deadlines are left out, as NextWork ignores them then; one
// already past would end the wait at once and make the loop spin. Prompt records and maintenance
// need no deadline, since Add and Thin wake the worker.
HistoryWriter::Clock::time_point HistoryWriter::NextDeadline() const
{
    Clock::time_point next = m_lastFileCheck + kFileCheckEvery;
    if (m_retryAt)
        return std::min(next, *m_retryAt);
    if (m_trendSince)
        next = std::min(next, *m_trendSince + std::chrono::milliseconds(m_limits.trendBatchMs));
    if (m_recordsSince)
        next = std::min(next, *m_recordsSince + std::chrono::milliseconds(m_limits.recordBatchMs));
    return next;
}

// The worker's loop. It holds m_mutex while it decides and updates the counters, and releases it
// around file and database work so that callers are not held up by the disk.
void HistoryWriter::Run()
{
    Connect();
    m_lastFileCheck = Clock::now();
    std::unique_lock lock(m_mutex);
    // Without a retry time a failed first open would wait for the first batch's deadline instead
    // of being tried again after a second.
    if (!m_connected)
        m_retryAt = Clock::now() + kRetryEvery;
    for (;;) {
        Clock::time_point now = Clock::now();
        if (now - m_lastFileCheck >= kFileCheckEvery) {
            // CheckFile locks m_mutex itself, so it must be released here.
            lock.unlock();
            CheckFile();
            lock.lock();
            now = Clock::now();
        }
        const Work work = NextWork(now);
        if (work == Work::None) {
            if (m_stopping)
                break;
            m_busy = false;
            m_done.notify_all();
            // Waking early does no harm: the loop works out anew what is due.
            m_wake.wait_until(lock, NextDeadline());
            continue;
        }
        m_busy = true;
        if (work == Work::Maintain) {
            std::optional<std::int64_t> thin;
            // A request made during a thinning stays in m_thinAsked and starts a new run once the
            // current one is done.
            if (!m_thinning)
                thin = std::exchange(m_thinAsked, std::nullopt);
            lock.unlock();
            if (thin && m_connected)
                m_thinning = std::make_unique<HistoryThinning>(m_connection, *thin);
            const bool more = MaintainOnce();
            lock.lock();
            // Thin may have been called while the lock was free, so its request is looked at again
            // and not overwritten.
            m_maintenanceDue = more || m_thinAsked.has_value();
            if (!m_connected)
                m_maintenanceDue = false;
            continue;
        }
        // Read together with taking the batch, under one lock. A flush asked for during the commit
        // gets a higher number and so a commit of its own, since its records may not be in this
        // batch.
        const std::uint64_t flushTarget = m_flushAsked;
        const bool all = work == Work::CommitAll;
        PendingBatch batch = all ? m_pending.TakeAll() : m_pending.TakeRecords();
        // The records counted here are now in the batch; those added during the commit start a new
        // count and a new clock.
        m_prompt = 0;
        m_recordsSince.reset();
        if (all)
            m_trendSince.reset();
        lock.unlock();
        QString why;
        // An alarm, the trend and the bags wait for the disk; a prompt record
        // alone (an acknowledged event) is safe from a crash of the program
        // once written, and the next durable commit syncs it too.
        bool ok = m_connected || Connect();
        ok = ok && Commit(batch, batch.hasAlarm || all, &why);
        lock.lock();
        if (ok) {
            m_committedUpTo = std::max(m_committedUpTo, batch.UpTo());
            m_fault.clear();
            m_retryAt.reset();
            Committed(batch);
            if (!m_toMeasure.empty() || !m_overQuota.empty())
                m_maintenanceDue = true;
        } else {
            // An empty reason means that Connect failed, and it has already set the fault itself.
            if (!why.isEmpty())
                SetFault(why);
            // Lets WaitCommitted return at once instead of sitting out its timeout.
            m_failedUpTo = std::max(m_failedUpTo, batch.UpTo());
            // The records are about to be pending again, so their clock, reset when the batch was
            // taken, must run again.
            if (!batch.records.empty())
                m_recordsSince = Clock::now();
            if (!batch.trend.empty() || !batch.bags.empty())
                m_trendSince = Clock::now();
            m_pending.PutBack(std::move(batch));
            m_retryAt = Clock::now() + kRetryEvery;
        }
        // A commit of records alone leaves the trend and the bags waiting, so it cannot answer a
        // flush.
        if (all) {
            m_flushDone = std::max(m_flushDone, flushTarget);
            m_flushOk = ok;
        }
        m_done.notify_all();
    }
    // The end: what is pending is tried a few times more.
    for (int attempt = 0; attempt < kFinalAttempts && !m_pending.Empty(); ++attempt) {
        PendingBatch batch = m_pending.TakeAll();
        lock.unlock();
        QString why;
        // A connection that is not open is tried here once more, so a disk that came back at the
        // end still gets the batch.
        const bool ok = (m_connected || Connect()) && Commit(batch, true, &why);
        lock.lock();
        if (!ok) {
            if (!why.isEmpty())
                SetFault(why);
            m_pending.PutBack(std::move(batch));
            // A short pause before the next attempt; it releases the lock while it waits.
            m_done.wait_for(lock, std::chrono::milliseconds(200));
        }
    }
    // What remains has no further chance, so its loss is reported on stderr with the last known
    // fault.
    if (!m_pending.Empty()) {
        const PendingBatch lost = m_pending.TakeAll();
        std::fprintf(stderr, "nimbrel-station: %zu records and %zu trend points could not be kept in the history: %s\n",
                     lost.records.size(), lost.trend.size(), qPrintable(m_fault));
    }
    m_busy = false;
    m_done.notify_all();
    lock.unlock();
    // The thinning keeps a handle to the connection, and Qt wants such handles gone before the
    // connection is removed.
    m_thinning.reset();
    CloseHistoryConnection(m_connection);
}

} // namespace nimbrel::station
