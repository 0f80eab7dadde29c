#pragma once
// Copies the history's write-ahead log back into its file, on a thread and
// connection of its own, once a second. SQLite lets a checkpoint run beside
// the writer's commits, so an alarm's commit never waits for one; the
// writer's own connection checkpoints never.
#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace nimbrel::station {

class HistoryCheckpointer {
public:
    explicit HistoryCheckpointer(QString path);
    ~HistoryCheckpointer();
    HistoryCheckpointer(const HistoryCheckpointer&) = delete;
    HistoryCheckpointer& operator=(const HistoryCheckpointer&) = delete;

    // The file was replaced: the next checkpoint opens it again.
    void Reopen();

private:
    void Run();

    const QString m_path;
    const QString m_connection;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    bool m_reopen = false;
    std::thread m_thread;
};

} // namespace nimbrel::station
