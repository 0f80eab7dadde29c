/*
 * Keeps the history through two sides of one SQLite file: writes are handed to HistoryWriter, and
 * reads use a named connection held here. Each read first passes Reader(), which opens that
 * connection again when the writer's generation has moved on. Open() has to come first, since it
 * makes the writer: until then writes are dropped and reads come back empty.
 */
#include "station/StationHistory.h"

#include "station/HistorySchema.h"
#include "station/HistoryWriter.h"

#include <QDir>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>

namespace nimbrel::station {

namespace {

// The station's own records have no bed: an empty name, never NULL.
QString Text(const QString& s) { return s.isNull() ? QStringLiteral("") : s; }

} // namespace

StationHistory::StationHistory(const HistoryLimits& limits) : m_limits(limits)
{
    // Qt keeps its SQL connections in one table for the whole process, by name, and adding a name
    // twice replaces the first connection. Each object therefore takes a number of its own; the
    // counter is atomic so that objects made on different threads cannot get the same one.
    static std::atomic<int> count{0};
    m_connection = QStringLiteral("nimbrel-station-history-%1").arg(count++);
}

StationHistory::~StationHistory()
{
    m_writer.reset(); // what is pending is committed first
    CloseHistoryConnection(m_connection);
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
    // The `false` keeps the question from opening a closed connection, which database() does by
    // default.
    return QSqlDatabase::contains(m_connection) && QSqlDatabase::database(m_connection, false).isOpen();
}

QString StationHistory::Open(const QString& folder)
{
    m_path = QDir(folder).filePath(QStringLiteral("history.sqlite"));
    // The file is made (and put in WAL mode) here before the writer starts:
    // two connections changing a new file's journal at once refuse each other.
    if (!QDir().mkpath(folder)) {
        m_openFault = QStringLiteral("the folder %1 cannot be made").arg(folder);
    } else {
        // Asked at every open, not only when the folder is new, so a folder that was already there
        // is restricted to its owner as well.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The connection opened here counts as generation 0: Reader() keeps it while the writer
        // reports that number and opens it again at any other.
        m_readerGeneration = 0;
        if (const QString why = OpenHistoryConnection(m_connection, m_path); !why.isEmpty()) {
            m_openFault = why;
            CloseHistoryConnection(m_connection);
        }
    }
    // Started whatever the open said: it tries again every second.
    m_writer = std::make_unique<HistoryWriter>(m_path, m_limits);
    return m_openFault;
}

bool StationHistory::Reader() const
{
    if (!m_writer)
        return false;
    // Read before the file is opened: should the writer move on meanwhile, the older number is the
    // one remembered, and the next read opens the file once more.
    const int generation = m_writer->Generation();
    if (generation == m_readerGeneration && IsOpen())
        return true;
    // An open connection would go on reading the file it was opened on, even after another took
    // its place under the same path; only opening by path again finds the new one.
    CloseHistoryConnection(m_connection);
    const QString why = OpenHistoryConnection(m_connection, m_path);
    auto* self = const_cast<StationHistory*>(this);
    self->m_openFault = why;
    if (!why.isEmpty()) {
        CloseHistoryConnection(m_connection);
        return false;
    }
    m_readerGeneration = generation;
    return true;
}

QString StationHistory::CappedDetail(const QString& detail, std::size_t mostBytes)
{
    const QByteArray utf8 = detail.toUtf8();
    if (static_cast<std::size_t>(utf8.size()) <= mostBytes)
        return detail;
    const QString note = QStringLiteral(" … (%1 bytes, cut)").arg(utf8.size());
    // The note counts towards the limit. For 5000 bytes of detail and a limit of 100, the note
    // takes 22 bytes (the ellipsis is three), so 78 bytes of the detail are kept. When the limit
    // is smaller than the note, nothing of the detail is kept and the note stands alone.
    const qsizetype keep = std::max<qsizetype>(0, static_cast<qsizetype>(mostBytes) - note.toUtf8().size());
    QString head = QString::fromUtf8(utf8.left(keep));
    // A character cut in the middle decodes as a replacement: not kept.
    while (head.endsWith(QChar::ReplacementCharacter))
        head.chop(1);
    return head + note;
}

StoredRecord StationHistory::Stored(const station::Record& r) const
{
    // Record() and KeepReceived() both build their rows here, so an event has the same text and
    // the same cap whichever of them hands it over.
    return StoredRecord{r.ms, Text(r.bed), r.kind, CappedDetail(Text(r.detail), m_limits.mostDetailBytes), r.event};
}

void StationHistory::Record(const station::Record& r)
{
    if (!m_writer)
        return;
    // The ticket stands for this one write. Most kinds return right after Add() and are committed
    // with others; an alarm's waits for its own ticket, and the outcome is not looked at because
    // the record stays pending after a timeout.
    const std::uint64_t ticket = m_writer->Add(Stored(r), Urgency::Batched);
    if (IsAlarmKind(r.kind))
        m_writer->WaitCommitted(ticket, m_limits.alarmCommitWaitMs);
}

bool StationHistory::KeepReceived(const QString& bed, const BedEvent& e, std::int64_t ms, int waitMs)
{
    if (!m_writer)
        return false;
    // The event's JSON becomes the detail, and its session, number and time the key by which a
    // repeat is recognised.
    StoredRecord received =
        Stored({ms, bed, record::kEvent, QString::fromUtf8(e.json), EventKey{e.session, e.seq, e.ts}});
    // Marks the row as taken in on arrival, apart from the record the station makes of the event
    // later through Record().
    received.received = true;
    return m_writer->WaitCommitted(m_writer->Add(std::move(received), Urgency::Prompt), waitMs);
}

void StationHistory::Trend(const QString& bed, const TrendPoint& t)
{
    if (m_writer)
        m_writer->AddTrend(bed, t);
}

void StationHistory::Bag(const QString& bed, const station::Bag& bag)
{
    if (m_writer)
        m_writer->AddBag(bed, bag);
}

bool StationHistory::Flush(int waitMs) { return m_writer && m_writer->Flush(waitMs); }

void StationHistory::Thin(std::int64_t nowMs)
{
    if (m_writer)
        m_writer->Thin(nowMs);
}

bool StationHistory::WaitIdle(int waitMs) { return m_writer && m_writer->WaitIdle(waitMs); }

bool StationHistory::Maintaining() const { return m_writer && m_writer->Maintaining(); }

QString StationHistory::Fault() const
{
    // The writer is the one that knows whether the disk takes what it is given.
    return m_writer ? m_writer->Fault() : m_openFault;
}

DroppedWrites StationHistory::Dropped() const { return m_writer ? m_writer->Dropped() : DroppedWrites{}; }

std::map<QString, station::Bag> StationHistory::Bags() const
{
    std::map<QString, station::Bag> out;
    if (Reader()) {
        QSqlQuery q(QSqlDatabase::database(m_connection, false));
        // The LEFT JOIN keeps a bag whose bed has no order: its order columns are then NULL, which
        // the test of rate_ml_h finds, and the bag goes out with a default order.
        if (q.exec(QStringLiteral("SELECT b.bed, b.bag_ml, b.used_ml, o.rate_ml_h, o.volume_ml, o.given_ml,"
                                  " o.deviation_pct, o.deviation_min FROM bags b LEFT JOIN orders o ON o.bed = b.bed")))
            while (q.next()) {
                InfusionOrder order;
                if (!q.value(3).isNull())
                    order = {q.value(3).toDouble(), q.value(4).toDouble(), q.value(5).toDouble(),
                             OrderTolerance{q.value(6).toInt(), q.value(7).toInt()}};
                out[q.value(0).toString()] = station::Bag{q.value(1).toDouble(), q.value(2).toDouble(), order};
            }
    }
    // What the writer still holds replaces what was read, as it is newer: a bag entered seconds
    // ago is returned although the file still has the one before it. This also works when the file
    // could not be read.
    if (m_writer)
        for (const auto& [bed, b] : m_writer->PendingBags())
            out[bed] = b;
    return out;
}

std::vector<StoredRecord> StationHistory::Records(const QString& bed, std::int64_t fromMs, std::int64_t toMs,
                                                  int limit) const
{
    std::vector<StoredRecord> out;
    // An empty list can thus mean that nothing matched or that the file could not be opened.
    if (!Reader())
        return out;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // Rows already passed are not cached by the query, which matters with a limit of 100000; they
    // can be walked once only.
    q.setForwardOnly(true);
    // Two forms, so each walks its own index: by time, or by bed and time.
    if (bed.isEmpty()) {
        q.prepare(QStringLiteral("SELECT ms, bed, kind, detail FROM records WHERE ms >= ? AND ms <= ?"
                                 " ORDER BY ms, id LIMIT ?"));
    } else {
        q.prepare(QStringLiteral("SELECT ms, bed, kind, detail FROM records WHERE bed = ? AND ms >= ? AND ms <= ?"
                                 " ORDER BY ms, id LIMIT ?"));
        // Values are bound by position: the bed is the first placeholder of this form alone, and
        // the three bound below follow in the same order in both forms.
        q.addBindValue(bed);
    }
    q.addBindValue(static_cast<qlonglong>(fromMs));
    q.addBindValue(static_cast<qlonglong>(toMs));
    q.addBindValue(limit);
    if (q.exec())
        while (q.next())
            out.push_back(
                {q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()});
    return out;
}

std::vector<StoredTrend> StationHistory::TrendOf(const QString& bed, std::int64_t fromTs) const
{
    std::vector<StoredTrend> out;
    if (!Reader())
        return out;
    // The minutes come before the seconds they were made of: the seconds
    // table holds only what is younger than the last thinning.
    for (const char* table : {"trend_minutes", "trend"}) {
        QSqlQuery q(QSqlDatabase::database(m_connection, false));
        q.setForwardOnly(true);
        // A table's name cannot be bound like a value, so it is put into the text; it comes from
        // the fixed pair above, not from a caller.
        q.prepare(
            QStringLiteral("SELECT ts, min, max, last, level, drops FROM %1 WHERE bed = ? AND ts >= ? ORDER BY ts")
                .arg(QLatin1String(table)));
        q.addBindValue(bed);
        q.addBindValue(static_cast<qlonglong>(fromTs));
        if (q.exec())
            while (q.next())
                out.push_back(ReadTrend(q));
    }
    // A bed's clock set back leaves seconds older than some minutes: one order of time.
    if (!std::is_sorted(out.begin(), out.end(), [](const StoredTrend& a, const StoredTrend& b) { return a.ts < b.ts; }))
        std::stable_sort(out.begin(), out.end(),
                         [](const StoredTrend& a, const StoredTrend& b) { return a.ts < b.ts; });
    return out;
}

} // namespace nimbrel::station
