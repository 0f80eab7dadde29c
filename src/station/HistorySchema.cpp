#include "station/HistorySchema.h"

#include "station/HistoryTypes.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace nimbrel::station {

namespace {

const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS records (id INTEGER PRIMARY KEY, ms INTEGER NOT NULL, bed TEXT NOT NULL,"
    " kind TEXT NOT NULL, detail TEXT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS records_by_time ON records (ms)",
    "CREATE INDEX IF NOT EXISTS records_by_bed ON records (bed, ms)",
    // The last day, a row a bed and second; the key is the index, so a row
    // costs its fields alone, and a range of one bed is a range of the key.
    "CREATE TABLE IF NOT EXISTS trend (bed TEXT NOT NULL, ts INTEGER NOT NULL, min REAL, max REAL, last REAL,"
    " level REAL, drops INTEGER, PRIMARY KEY (bed, ts)) WITHOUT ROWID",
    // Older than a day, a row a bed and minute, at the minute's start.
    "CREATE TABLE IF NOT EXISTS trend_minutes (bed TEXT NOT NULL, ts INTEGER NOT NULL, min REAL, max REAL,"
    " last REAL, level REAL, drops INTEGER, PRIMARY KEY (bed, ts)) WITHOUT ROWID",
    // Every bed event as it came, committed on the broker client's thread
    // before the broker's acknowledgement went out, once by its run and
    // number: what was acknowledged is here after a crash. `recorded` once
    // the station's own record of it (in records) is committed, and then
    // only the key is kept, to know a repeat; one left unrecorded by a
    // station that ended first is recorded at the next open.
    "CREATE TABLE IF NOT EXISTS received_events (id INTEGER PRIMARY KEY, bed TEXT NOT NULL, session INTEGER NOT NULL,"
    " seq INTEGER NOT NULL, ms INTEGER NOT NULL, ts INTEGER NOT NULL, detail TEXT,"
    " recorded INTEGER NOT NULL DEFAULT 0, UNIQUE (bed, session, seq))",
    "CREATE INDEX IF NOT EXISTS received_events_by_time ON received_events (ms)",
    "CREATE INDEX IF NOT EXISTS received_events_unrecorded ON received_events (id) WHERE recorded = 0",
    "CREATE TABLE IF NOT EXISTS bags (bed TEXT PRIMARY KEY, bag_ml REAL NOT NULL, used_ml REAL NOT NULL)",
    // The order of each bed's bag, while there is one.
    "CREATE TABLE IF NOT EXISTS orders (bed TEXT PRIMARY KEY, rate_ml_h REAL NOT NULL, volume_ml REAL NOT NULL,"
    " given_ml REAL NOT NULL, deviation_pct INTEGER NOT NULL, deviation_min INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
};

// WAL: a reader (the log view) never blocks the writer. FULL: a commit of
// the writer's that returned is on disk, also after a power cut (a
// connection may ask for less for one commit, see HistoryWriter).
const char* const kPragmas[] = {
    "PRAGMA journal_mode=WAL",
    "PRAGMA synchronous=FULL",
    // The log cut back after a checkpoint, so a burst does not leave it large.
    "PRAGMA journal_size_limit=8388608",
};

} // namespace

void BindTrend(QSqlQuery& q, const QString& bed, const StoredTrend& t)
{
    q.addBindValue(bed);
    q.addBindValue(static_cast<qlonglong>(t.ts));
    q.addBindValue(t.min);
    q.addBindValue(t.max);
    q.addBindValue(t.last);
    q.addBindValue(t.level);
    q.addBindValue(t.drops ? QVariant(static_cast<qlonglong>(*t.drops)) : QVariant());
}

StoredTrend ReadTrend(const QSqlQuery& q, int first)
{
    const QVariant drops = q.value(first + 5);
    return {
        q.value(first).toLongLong(),   q.value(first + 1).toDouble(),
        q.value(first + 2).toDouble(), q.value(first + 3).toDouble(),
        q.value(first + 4).toDouble(), drops.isNull() ? std::nullopt : std::optional<std::int64_t>(drops.toLongLong())};
}

QString ReasonOf(const QSqlQuery& q)
{
    const QString text = q.lastError().text().trimmed();
    return text.isEmpty() ? QStringLiteral("the database refused (no reason given)") : text;
}

QString ReasonOf(const QSqlDatabase& db)
{
    const QString text = db.lastError().text().trimmed();
    return text.isEmpty() ? QStringLiteral("the database refused (no reason given)") : text;
}

QString OpenHistoryConnection(const QString& name, const QString& path)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    if (!db.open())
        return ReasonOf(db);
    QSqlQuery q(db);
    for (const char* pragma : kPragmas)
        if (!q.exec(QLatin1String(pragma)))
            return ReasonOf(q);
    for (const char* sql : kSchema)
        if (!q.exec(QLatin1String(sql)))
            return ReasonOf(q);
    // A file that opens read-only answers reads; only a write tells.
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO meta (key, value) VALUES ('opened', ?)"));
    q.addBindValue(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    if (!q.exec())
        return ReasonOf(q);
    return {};
}

void CloseHistoryConnection(const QString& name)
{
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isValid())
            db.close();
    }
    if (QSqlDatabase::contains(name))
        QSqlDatabase::removeDatabase(name);
}

} // namespace nimbrel::station
