#include "station/StationHistory.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>
#include <cstdio>

namespace nimbrel::station {

namespace {

const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS records (id INTEGER PRIMARY KEY, ms INTEGER NOT NULL, bed TEXT NOT NULL,"
    " kind TEXT NOT NULL, detail TEXT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS records_by_time ON records (ms)",
    "CREATE INDEX IF NOT EXISTS records_by_bed ON records (bed, ms)",
    // One row a bed and second; the key is the index, so a row costs its fields alone.
    "CREATE TABLE IF NOT EXISTS trend (bed TEXT NOT NULL, ts INTEGER NOT NULL, min REAL, max REAL, last REAL,"
    " level REAL, drops INTEGER, PRIMARY KEY (bed, ts)) WITHOUT ROWID",
    "CREATE TABLE IF NOT EXISTS bags (bed TEXT PRIMARY KEY, bag_ml REAL NOT NULL, used_ml REAL NOT NULL)",
};

// The station's own records have no bed: an empty name, never NULL.
QString Text(const QString& s)
{
    return s.isNull() ? QStringLiteral("") : s;
}

QVariant Drops(const std::optional<std::int64_t>& d)
{
    return d ? QVariant(static_cast<qlonglong>(*d)) : QVariant();
}

} // namespace

StationHistory::StationHistory()
{
    static std::atomic<int> count{0};
    m_connection = QStringLiteral("nimbrel-station-history-%1").arg(count++);
}

StationHistory::~StationHistory()
{
    if (IsOpen())
        Flush();
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isValid())
            db.close();
    }
    if (QSqlDatabase::contains(m_connection))
        QSqlDatabase::removeDatabase(m_connection);
}

QString StationHistory::DefaultFolder()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/nimbrel-station");
}

bool StationHistory::IsOpen() const
{
    return QSqlDatabase::contains(m_connection) && QSqlDatabase::database(m_connection, false).isOpen();
}

QString StationHistory::Open(const QString& folder)
{
    if (!QDir().mkpath(folder))
        return QStringLiteral("the folder cannot be made");
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_path = QDir(folder).filePath(QStringLiteral("history.sqlite"));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(m_path);
    if (!db.open())
        return db.lastError().text();
    // WAL: a reader (the log view) never blocks the writer; FULL: a commit
    // that returned is on disk, also after a power cut.
    for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL", "PRAGMA foreign_keys=ON"})
        if (!Exec(QLatin1String(pragma)))
            return db.lastError().text();
    for (const char* sql : kSchema)
        if (!Exec(QLatin1String(sql)))
            return db.lastError().text();
    return {};
}

bool StationHistory::Exec(const QString& sql)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    return q.exec(sql);
}

bool StationHistory::IsAlarmKind(const QString& kind)
{
    return kind != record::kEvent && kind != record::kRefused && kind != record::kBagSet;
}

void StationHistory::Record(const station::Record& r)
{
    m_records.push_back(StoredRecord{r.ms, r.bed, r.kind, r.detail});
    // What is gathered goes with it, in order: one commit, one sync.
    if (IsAlarmKind(r.kind))
        Flush();
}

void StationHistory::Trend(const QString& bed, const TrendPoint& t)
{
    m_trend.emplace_back(bed, t);
}

void StationHistory::Bag(const QString& bed, const station::Bag& bag)
{
    m_bags[bed] = bag;
}

bool StationHistory::InsertRecord(const StoredRecord& r)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("INSERT INTO records (ms, bed, kind, detail) VALUES (?, ?, ?, ?)"));
    q.addBindValue(static_cast<qlonglong>(r.ms));
    q.addBindValue(Text(r.bed));
    q.addBindValue(r.kind);
    q.addBindValue(Text(r.detail));
    return q.exec();
}

bool StationHistory::Flush()
{
    if (!IsOpen() || (m_records.empty() && m_trend.empty() && m_bags.empty()))
        return IsOpen();
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction())
        return false;
    bool ok = true;
    for (const StoredRecord& r : m_records)
        ok = ok && InsertRecord(r);
    QSqlQuery trend(db);
    trend.prepare(QStringLiteral("INSERT OR REPLACE INTO trend (bed, ts, min, max, last, level, drops)"
                                 " VALUES (?, ?, ?, ?, ?, ?, ?)"));
    for (const auto& [bed, t] : m_trend) {
        if (!ok)
            break;
        trend.addBindValue(bed);
        trend.addBindValue(static_cast<qlonglong>(t.ts));
        trend.addBindValue(t.min);
        trend.addBindValue(t.max);
        trend.addBindValue(t.last);
        trend.addBindValue(t.level);
        trend.addBindValue(Drops(t.drops));
        ok = trend.exec();
    }
    QSqlQuery bags(db);
    bags.prepare(QStringLiteral("INSERT OR REPLACE INTO bags (bed, bag_ml, used_ml) VALUES (?, ?, ?)"));
    for (const auto& [bed, b] : m_bags) {
        if (!ok)
            break;
        bags.addBindValue(bed);
        bags.addBindValue(b.bagMl);
        bags.addBindValue(b.usedMl);
        ok = bags.exec();
    }
    if (!ok || !db.commit()) {
        std::fprintf(stderr, "nimbrel-station: the history refused a write: %s\n",
                     qPrintable(db.lastError().text()));
        db.rollback();
        return false; // kept, tried again with the next flush
    }
    m_records.clear();
    m_trend.clear();
    m_bags.clear();
    return true;
}

void StationHistory::Thin(std::int64_t nowMs)
{
    if (!IsOpen())
        return;
    Flush();
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    db.transaction();
    const qlonglong fine = nowMs - kFineTrendMs, coarse = nowMs - kCoarseTrendMs;
    QSqlQuery q(db);
    // The seconds older than a day become their minute: one row at the minute's start.
    q.prepare(QStringLiteral(
        "INSERT OR REPLACE INTO trend (bed, ts, min, max, last, level, drops)"
        " SELECT bed, (ts / 60000) * 60000 AS minute, MIN(min), MAX(max),"
        "  (SELECT t2.last FROM trend t2 WHERE t2.bed = t.bed AND t2.ts / 60000 = t.ts / 60000 ORDER BY t2.ts DESC LIMIT 1),"
        "  (SELECT t2.level FROM trend t2 WHERE t2.bed = t.bed AND t2.ts / 60000 = t.ts / 60000 ORDER BY t2.ts DESC LIMIT 1),"
        "  SUM(drops)"
        " FROM trend t WHERE ts < ? AND ts >= ? AND ts % 60000 != 0 GROUP BY bed, minute"));
    q.addBindValue(fine);
    q.addBindValue(coarse);
    q.exec();
    q.prepare(QStringLiteral("DELETE FROM trend WHERE ts < ? AND (ts % 60000 != 0 OR ts < ?)"));
    q.addBindValue(fine);
    q.addBindValue(coarse);
    q.exec();
    q.prepare(QStringLiteral("DELETE FROM records WHERE ms < ?"));
    q.addBindValue(static_cast<qlonglong>(nowMs - kRecordMs));
    q.exec();
    db.commit();
}

std::map<QString, station::Bag> StationHistory::Bags() const
{
    std::map<QString, station::Bag> out;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (q.exec(QStringLiteral("SELECT bed, bag_ml, used_ml FROM bags")))
        while (q.next())
            out[q.value(0).toString()] = station::Bag{q.value(1).toDouble(), q.value(2).toDouble()};
    for (const auto& [bed, b] : m_bags)
        out[bed] = b;
    return out;
}

std::vector<StoredRecord> StationHistory::Records(const QString& bed, std::int64_t fromMs, std::int64_t toMs,
                                                  int limit) const
{
    std::vector<StoredRecord> out;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT ms, bed, kind, detail FROM records WHERE ms >= ? AND ms <= ?"
                             " AND (? = '' OR bed = ?) ORDER BY ms, id LIMIT ?"));
    q.addBindValue(static_cast<qlonglong>(fromMs));
    q.addBindValue(static_cast<qlonglong>(toMs));
    q.addBindValue(Text(bed));
    q.addBindValue(Text(bed));
    q.addBindValue(limit);
    if (q.exec())
        while (q.next())
            out.push_back({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(),
                           q.value(3).toString()});
    return out;
}

std::vector<StoredTrend> StationHistory::TrendOf(const QString& bed, std::int64_t fromTs) const
{
    std::vector<StoredTrend> out;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT ts, min, max, last, level, drops FROM trend WHERE bed = ? AND ts >= ? ORDER BY ts"));
    q.addBindValue(bed);
    q.addBindValue(static_cast<qlonglong>(fromTs));
    if (q.exec())
        while (q.next())
            out.push_back({q.value(0).toLongLong(), q.value(1).toDouble(), q.value(2).toDouble(),
                           q.value(3).toDouble(), q.value(4).toDouble(),
                           q.value(5).isNull() ? std::nullopt : std::optional<std::int64_t>(q.value(5).toLongLong())});
    return out;
}

} // namespace nimbrel::station
