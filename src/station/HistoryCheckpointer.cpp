/*
 * Runs a thread that wakes once a second, opens its connection if it has none and asks SQLite for
 * a passive checkpoint. Other threads reach it through two flags under the mutex, one to stop and
 * one to reopen.
 */
#include "station/HistoryCheckpointer.h"

#include "station/HistorySchema.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <atomic>
#include <chrono>

namespace nimbrel::station {

namespace {
constexpr auto kEvery = std::chrono::seconds(1);
}

HistoryCheckpointer::HistoryCheckpointer(QString path)
    : m_path(std::move(path)), m_connection([] {
          // Qt's connection names are shared by the whole process, so the counter keeps two
          // instances apart.
          static std::atomic<int> count{0};
          return QStringLiteral("nimbrel-station-history-checkpoint-%1").arg(count++);
      }())
{
    m_thread = std::thread([this] { Run(); });
}

HistoryCheckpointer::~HistoryCheckpointer()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void HistoryCheckpointer::Reopen()
{
    std::lock_guard lock(m_mutex);
    m_reopen = true;
}

void HistoryCheckpointer::Run()
{
    bool open = false;
    std::unique_lock lock(m_mutex);
    while (!m_wake.wait_for(lock, kEvery, [this] { return m_stopping; })) {
        // The flag is taken under the lock, which is then released so that Reopen and the
        // destructor do not wait for the disk.
        const bool reopen = std::exchange(m_reopen, false);
        lock.unlock();
        if (reopen && open) {
            CloseHistoryConnection(m_connection);
            open = false;
        }
        if (!open) {
            // The writer says why the file cannot be used; this one only tries again.
            open = OpenHistoryConnection(m_connection, m_path).isEmpty();
            // A failed open leaves the name registered, so it is removed before the next try.
            if (!open)
                CloseHistoryConnection(m_connection);
        }
        if (open)
            QSqlQuery(QSqlDatabase::database(m_connection, false))
                .exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
        lock.lock();
    }
    lock.unlock();
    CloseHistoryConnection(m_connection);
}

} // namespace nimbrel::station
