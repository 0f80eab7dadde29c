#pragma once
// The history's writer: a thread of its own with its own connection, so no
// commit, checkpoint or thinning ever runs on the window's thread.
//
// What it is handed waits in PendingWrites (bounded). Alarm records and
// records handed with Prompt are committed at once, the other records within
// recordBatchMs, trend points and bags every trendBatchMs; between two
// commits it runs the retention and the beds' quotas in short slices. A
// commit that fails keeps its writes pending and is tried again every
// second; the failure, with its reason, is the writer's fault until a commit
// succeeds. A history file removed under the station is a fault that stays:
// a new file is started at once, and the station says that the old one is gone.
#include "station/HistoryTypes.h"
#include "station/PendingWrites.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sys/types.h>
#include <thread>

namespace nimbrel::station {

class HistoryCheckpointer;
class HistoryThinning;

enum class Urgency { Batched, Prompt };

class HistoryWriter {
public:
    HistoryWriter(QString path, const HistoryLimits& limits);
    ~HistoryWriter(); // commits what is pending (tried a few times), then ends the thread
    HistoryWriter(const HistoryWriter&) = delete;
    HistoryWriter& operator=(const HistoryWriter&) = delete;

    // From any thread. The ticket tells when the record is on disk.
    std::uint64_t Add(StoredRecord r, Urgency urgency);
    void AddTrend(const QString& bed, const TrendPoint& t);
    void AddBag(const QString& bed, const station::Bag& bag);

    // True once the record of `ticket` is committed; false when its commit
    // failed or waitMs passed first.
    bool WaitCommitted(std::uint64_t ticket, int waitMs);
    // Commits everything handed over until now; false when it failed or waitMs passed.
    bool Flush(int waitMs);
    // Starts a retention pass (the one under way finishes first).
    void Thin(std::int64_t nowMs);
    // Nothing pending and no slice to run, within waitMs.
    bool WaitIdle(int waitMs);

    // Retention or a quota's cut is under way or asked for.
    bool Maintaining() const;
    // Why the history is not being kept, or empty.
    QString Fault() const;
    // Changes each time the writer starts a new file (the old one was removed).
    int Generation() const;
    DroppedWrites Dropped() const;
    std::map<QString, station::Bag> PendingBags() const;

private:
    using Clock = std::chrono::steady_clock;
    enum class Work { None, Commit, CommitAll, Maintain };

    void Run();
    // Hands a trend point or bag over under the lock, waking the writer for the batch's deadline.
    void GatherBatched(const std::function<void()>& hand);
    bool Connect();
    Work NextWork(Clock::time_point now) const;
    Clock::time_point NextDeadline() const;
    bool Commit(const PendingBatch& batch, bool durable, QString* why);
    void SetDurable(bool durable);
    void Committed(const PendingBatch& batch);
    bool RecordLeftOver(); // an earlier run's received events it never recorded
    bool MaintainOnce();
    bool MeasureBed(const QString& bed);
    bool TrimBed(const QString& bed);
    void CheckFile();
    void SetFault(const QString& why); // under the lock

    const QString m_path;
    const HistoryLimits m_limits;
    const QString m_connection;

    mutable std::mutex m_mutex; // guards the members down to the thread's own
    std::condition_variable m_wake;
    std::condition_variable m_done;
    PendingWrites m_pending;
    bool m_stopping = false;
    int m_prompt = 0; // records waiting to be committed at once
    std::optional<Clock::time_point> m_recordsSince, m_trendSince;
    std::optional<Clock::time_point> m_retryAt;
    std::uint64_t m_committedUpTo = 0;
    std::uint64_t m_failedUpTo = 0;
    std::uint64_t m_flushAsked = 0, m_flushDone = 0;
    bool m_flushOk = true;
    std::optional<std::int64_t> m_thinAsked;
    bool m_busy = false; // a commit or slice under way
    QString m_fault;
    QString m_removed; // stays once said
    int m_generation = 0;
    bool m_maintenanceDue = false;

    // The thread's own.
    bool m_connected = false;
    bool m_durable = true;
    bool m_leftOverRecorded = false;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    Clock::time_point m_lastFileCheck{};
    std::unique_ptr<HistoryThinning> m_thinning;
    std::map<QString, std::int64_t> m_bedCost; // measured beds' records on disk
    std::set<QString> m_toMeasure, m_overQuota;

    std::unique_ptr<HistoryCheckpointer> m_checkpointer;
    std::thread m_thread;
};

} // namespace nimbrel::station
