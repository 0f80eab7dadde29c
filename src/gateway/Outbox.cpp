/*
 * Keeps messages in an SQLite table, one queue per endpoint, until they are removed. A sender
 * takes an id from NextControlId, hands the message to Store, reads it back with Head and calls
 * Remove with its row; until then Head gives the same message again. Each method finds the
 * database by the connection name that the constructor registered, so Error() should be looked at
 * before the first call.
 */
#include "gateway/Outbox.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

namespace nimbrel::gateway {

// Qt keeps connections by name for the whole process; the UUID keeps two outboxes from replacing
// each other's.
Outbox::Outbox(const QString& path) : m_connection(QStringLiteral("outbox-") + QUuid::createUuid().toString())
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(path);
    if (!db.open()) {
        m_error = db.lastError().text();
        return;
    }
    QSqlQuery q(db);
    // FULL: a message the gateway has taken is on the disk before it is sent.
    static const char* const kMessageTable =
        "CREATE TABLE IF NOT EXISTS message (row INTEGER PRIMARY KEY AUTOINCREMENT, endpoint TEXT "
        "NOT NULL, control_id TEXT NOT NULL UNIQUE, stored_ms INTEGER NOT NULL, body BLOB NOT NULL)";
    // The order matters: the tables must exist before the index and the counter's first row are
    // made. AUTOINCREMENT never reuses a row number, so an old row passed to Remove cannot hit a
    // newer message. The last statement adds a row only to an empty counter, so reopening a file
    // keeps its count.
    for (const char* sql : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL", kMessageTable,
                            "CREATE INDEX IF NOT EXISTS message_endpoint ON message (endpoint, row)",
                            "CREATE TABLE IF NOT EXISTS counter (last INTEGER NOT NULL)",
                            "INSERT INTO counter SELECT 0 WHERE NOT EXISTS (SELECT 1 FROM counter)"}) {
        if (!q.exec(QLatin1String(sql))) {
            m_error = q.lastError().text();
            return;
        }
    }
}

Outbox::~Outbox()
{
    // No QSqlDatabase copy may be left when removeDatabase runs; this one is a temporary and is
    // gone by then. The false keeps Qt from reopening a closed connection.
    QSqlDatabase::database(m_connection, false).close();
    QSqlDatabase::removeDatabase(m_connection);
}

QString Outbox::NextControlId(const QString& prefix)
{
    QSqlQuery q(QSqlDatabase::database(m_connection));
    // The count goes up before it is read: a new file starts at 0, so prefix GW gives GW-1 first.
    // An id whose message is never stored just leaves a gap.
    q.exec(QStringLiteral("UPDATE counter SET last = last + 1"));
    q.exec(QStringLiteral("SELECT last FROM counter"));
    const std::int64_t n = q.next() ? q.value(0).toLongLong() : 0;
    return QStringLiteral("%1-%2").arg(prefix).arg(n);
}

bool Outbox::Store(const QString& endpoint, const QString& controlId, std::int64_t storedMs, const QByteArray& body)
{
    QSqlQuery q(QSqlDatabase::database(m_connection));
    q.prepare(QStringLiteral("INSERT INTO message (endpoint, control_id, stored_ms, body) VALUES (?, ?, ?, ?)"));
    q.addBindValue(endpoint);
    q.addBindValue(controlId);
    q.addBindValue(qlonglong(storedMs));
    q.addBindValue(body);
    // control_id is UNIQUE, so storing the same id twice fails here and returns false.
    if (!q.exec()) {
        m_error = q.lastError().text();
        return false;
    }
    return true;
}

std::optional<QueuedMessage> Outbox::Head(const QString& endpoint)
{
    QSqlQuery q(QSqlDatabase::database(m_connection));
    q.prepare(
        QStringLiteral("SELECT row, control_id, stored_ms, body FROM message WHERE endpoint = ? ORDER BY row LIMIT 1"));
    q.addBindValue(endpoint);
    // A failed query gives nothing, as an empty queue does.
    if (!q.exec() || !q.next())
        return std::nullopt;
    return QueuedMessage{q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toLongLong(),
                         q.value(3).toByteArray()};
}

void Outbox::Remove(std::int64_t row)
{
    QSqlQuery q(QSqlDatabase::database(m_connection));
    q.prepare(QStringLiteral("DELETE FROM message WHERE row = ?"));
    q.addBindValue(qlonglong(row));
    q.exec();
}

std::int64_t Outbox::Count(const QString& endpoint)
{
    QSqlQuery q(QSqlDatabase::database(m_connection));
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM message WHERE endpoint = ?"));
    q.addBindValue(endpoint);
    return q.exec() && q.next() ? q.value(0).toLongLong() : 0;
}

std::optional<std::int64_t> Outbox::OldestMs(const QString& endpoint)
{
    // Oldest means first stored, by row, not the smallest stored_ms.
    const std::optional<QueuedMessage> head = Head(endpoint);
    return head ? std::optional(head->storedMs) : std::nullopt;
}

} // namespace nimbrel::gateway
