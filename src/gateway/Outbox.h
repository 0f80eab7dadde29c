#pragma once
// The gateway's on-disk queue (SQLite): every message is stored before it is
// sent and removed only when its receiver accepted it, so neither a receiver
// away nor a gateway restarted loses one. Each endpoint's messages leave in
// the order they were stored. Control ids come from a counter kept in the
// same file, so none is used twice, across restarts too.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace nimbrel::gateway {

struct QueuedMessage {
    std::int64_t row = 0;
    QString controlId;
    std::int64_t storedMs = 0;
    QByteArray body;
};

class Outbox {
public:
    // Opens (and makes) the file; Error() tells why when it could not.
    explicit Outbox(const QString& path);
    ~Outbox();
    Outbox(const Outbox&) = delete;
    Outbox& operator=(const Outbox&) = delete;

    const QString& Error() const { return m_error; }

    // A control id never given before: PREFIX-N.
    QString NextControlId(const QString& prefix);
    bool Store(const QString& endpoint, const QString& controlId, std::int64_t storedMs, const QByteArray& body);
    std::optional<QueuedMessage> Head(const QString& endpoint);
    void Remove(std::int64_t row);
    std::int64_t Count(const QString& endpoint);
    // When the oldest message of the endpoint was stored; nothing when none waits.
    std::optional<std::int64_t> OldestMs(const QString& endpoint);

private:
    QString m_connection;
    QString m_error;
};

} // namespace nimbrel::gateway
