// bench-history: the station's history in the shape and under the load of a
// real ward, in real SQLite files.
//
//  1. A month old: BEDS beds, the last 25 hours a second at a time (an hour
//     past the day: what the hourly retention finds), the DAYS-1 days before
//     a minute at a time, and 30 events and 2 alarms a bed and day. Figures:
//     the time the station takes with it before its window shows (the open,
//     the bags, the retention started), and while the retention thins that
//     hour, the window thread's stalls: every call it makes to the history
//     (each bed's trend once a second, 4 alarms and 20 events a second) is
//     timed, beside the floor of a bare 1 ms sleep's lateness.
//  2. What the writes cost: BEDS beds' trend every second and their events,
//     played ten times faster than real time, with the trend committed every
//     second (as the station once did) and every minute (as it does now):
//     the bytes sent to the disk (/proc/self/io write_bytes) over the
//     growth of the file.
//  3. What a bed event committed before its acknowledgement costs (below).
//
// bench-history [BEDS (1000)] [DAYS (31)] [SECONDS_OF_LOAD (300)]
#include "station/HistorySchema.h"
#include "station/StationHistory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QVariant>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace nimbrel::station;

namespace {

QString BedName(int i) { return QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')); }

qint64 WriteBytes()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("write_bytes:"))
            return line.mid(12).trimmed().toLongLong();
    return -1;
}

qint64 FileBytes(const QString& path)
{
    qint64 n = 0;
    for (const char* suffix : {"", "-wal"})
        n += QFileInfo(path + QLatin1String(suffix)).size();
    return n;
}

bool Exec(QSqlQuery& q, const QString& sql)
{
    if (q.exec(sql))
        return true;
    std::fprintf(stderr, "bench-history: %s: %s\n", qPrintable(sql), qPrintable(ReasonOf(q)));
    return false;
}

// The month, written straight into the file by SQLite itself (no journal,
// no sync: it is made once, and quickly), bed by bed in key order.
bool MakeMonth(const QString& path, int beds, int days, qint64 now)
{
    const QString name = QStringLiteral("bench-month");
    if (!OpenHistoryConnection(name, path).isEmpty())
        return false;
    bool ok = true;
    {
        QSqlQuery q(QSqlDatabase::database(name));
        ok = Exec(q, QStringLiteral("PRAGMA journal_mode=OFF")) && Exec(q, QStringLiteral("PRAGMA synchronous=OFF"));
        const qint64 secondsFrom = now - 25 * kHourMs;
        const qint64 minutesFrom = now - days * 24 * kHourMs;
        const qint64 eventEvery = 24 * kHourMs / 30, alarmEvery = 24 * kHourMs / 2;
        for (int b = 0; ok && b < beds; ++b) {
            const QString bed = BedName(b);
            ok = Exec(q, QStringLiteral("BEGIN"));
            ok = ok &&
                 Exec(q, QStringLiteral(
                             "WITH RECURSIVE s(t) AS (SELECT %1 UNION ALL SELECT t + 60000 FROM s WHERE t + 60000 < %2)"
                             " INSERT INTO trend_minutes SELECT '%3', t, 400, 420, 410, 500, 60 FROM s")
                             .arg(minutesFrom / 60000 * 60000)
                             .arg(secondsFrom)
                             .arg(bed));
            ok = ok &&
                 Exec(q, QStringLiteral(
                             "WITH RECURSIVE s(t) AS (SELECT %1 UNION ALL SELECT t + 1000 FROM s WHERE t + 1000 < %2)"
                             " INSERT INTO trend SELECT '%3', t, 400, 420, 410, 500, 1 FROM s")
                             .arg(secondsFrom)
                             .arg(now)
                             .arg(bed));
            ok = ok && Exec(q, QStringLiteral(
                                   "WITH RECURSIVE s(t) AS (SELECT %1 UNION ALL SELECT t + %2 FROM s WHERE t + %2 < %3)"
                                   " INSERT INTO records (ms, bed, kind, detail) SELECT t, '%4', 'event',"
                                   " '{\"v\":1,\"kind\":\"drip_changed\",\"session\":1700000000000,\"seq\":' || t || "
                                   "',\"ts\":' || t || '}' FROM s")
                                   .arg(minutesFrom + b)
                                   .arg(eventEvery)
                                   .arg(now)
                                   .arg(bed));
            ok = ok &&
                 Exec(q, QStringLiteral(
                             "WITH RECURSIVE s(t) AS (SELECT %1 UNION ALL SELECT t + %2 FROM s WHERE t + %2 < %3)"
                             " INSERT INTO records (ms, bed, kind, detail) SELECT t, '%4', 'alarm', 'state' FROM s")
                             .arg(minutesFrom + 7 * b)
                             .arg(alarmEvery)
                             .arg(now)
                             .arg(bed));
            ok = ok && Exec(q, QStringLiteral("COMMIT"));
        }
        ok = ok && Exec(q, QStringLiteral("PRAGMA journal_mode=WAL"));
    }
    CloseHistoryConnection(name);
    // On the disk before the figures: its first sync would otherwise count as theirs.
    QFile file(path);
    if (file.open(QIODevice::ReadWrite))
        ::fsync(file.handle());
    return ok;
}

struct Stalls {
    std::vector<qint64> ns;
    void Add(qint64 n) { ns.push_back(n); }
    double Percentile(double p)
    {
        if (ns.empty())
            return 0;
        std::sort(ns.begin(), ns.end());
        return static_cast<double>(
                   ns[std::min(ns.size() - 1, static_cast<std::size_t>(p * static_cast<double>(ns.size())))]) /
               1e6;
    }
};

void MonthShaped(int beds, int days)
{
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/bench-history-XXXXXX"));
    const QString folder = dir.filePath(QStringLiteral("h"));
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/history.sqlite");
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QElapsedTimer made;
    made.start();
    if (!MakeMonth(path, beds, days, now))
        return;
    std::printf("month-shaped history: %d beds x %d days made in %.0f s, %.0f MiB\n", beds, days,
                static_cast<double>(made.elapsed()) / 1000, static_cast<double>(QFileInfo(path).size()) / (1 << 20));

    QElapsedTimer opening;
    opening.start();
    StationHistory history;
    const QString why = history.Open(folder);
    const auto bags = history.Bags();
    history.Thin(now);
    const double openMs = static_cast<double>(opening.nsecsElapsed()) / 1e6;
    if (!why.isEmpty()) {
        std::printf("  the open failed: %s\n", qPrintable(why));
        return;
    }
    std::printf("  before the window shows (open, bags, retention started): %.1f ms (target < 2000 ms)\n", openMs);

    // The window's thread while the retention thins the hour past the day.
    Stalls calls, floor;
    QElapsedTimer thinning;
    thinning.start();
    qint64 tick = 0, alarms = 0;
    while (history.Maintaining() && thinning.elapsed() < 30 * 60 * 1000) {
        QElapsedTimer t;
        t.start();
        QThread::usleep(1000);
        floor.Add(t.nsecsElapsed() - 1000000);
        ++tick;
        t.restart();
        const int perTick = std::max(1, beds / 1000);
        for (int k = 0; k < perTick; ++k)
            history.Trend(BedName(static_cast<int>((tick * perTick + k) % beds)),
                          TrendPoint{now + tick * 1000, 400, 420, 410, 500, std::optional<std::int64_t>(1)});
        if (tick % 250 == 0) {
            history.Record(
                {now + tick, BedName(static_cast<int>(tick % beds)), record::kAlarm, QStringLiteral("state")});
            ++alarms;
        }
        if (tick % 50 == 0)
            history.Record(
                {now + tick, BedName(static_cast<int>(tick % beds)), record::kEvent, QStringLiteral("{\"v\":1}")});
        calls.Add(t.nsecsElapsed());
    }
    std::printf("  retention of the hour past the day: %.1f s on the writer's thread\n",
                static_cast<double>(thinning.elapsed()) / 1000);
    std::printf("  window thread during it: longest stall %.2f ms (target < 20 ms), p99 %.2f ms, median %.3f ms,"
                " %lld alarms committed; floor (a bare 1 ms sleep's lateness): longest %.2f ms, p99 %.2f ms\n",
                calls.Percentile(1.0), calls.Percentile(0.99), calls.Percentile(0.5), static_cast<long long>(alarms),
                floor.Percentile(1.0), floor.Percentile(0.99));
    QElapsedTimer chart;
    chart.start();
    const auto day = history.TrendOf(BedName(0), now - kHourMs);
    std::printf("  a bed's last hour for its chart: %zu points in %.1f ms\n", day.size(),
                static_cast<double>(chart.nsecsElapsed()) / 1e6);
}

void Writes(int beds, int loadSeconds, int trendBatchSeconds)
{
    constexpr int kSpeed = 10;
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/bench-history-XXXXXX"));
    const QString folder = dir.filePath(QStringLiteral("h"));
    qint64 before = 0, startSize = 0;
    {
        HistoryLimits limits;
        limits.trendBatchMs = trendBatchSeconds * 1000 / kSpeed;
        limits.recordBatchMs = 1000 / kSpeed;
        StationHistory history(limits);
        if (!history.Open(folder).isEmpty())
            return;
        history.Flush();
        startSize = FileBytes(history.FilePath());
        before = WriteBytes();
        const qint64 t0 = QDateTime::currentMSecsSinceEpoch();
        QElapsedTimer clock;
        clock.start();
        for (int s = 0; s < loadSeconds; ++s) {
            for (int b = 0; b < beds; ++b)
                history.Trend(BedName(b),
                              TrendPoint{t0 + s * 1000, 400, 420, 410, 500, std::optional<std::int64_t>(1)});
            history.Record({t0 + s * 1000, BedName(s % beds), record::kEvent,
                            QStringLiteral("{\"v\":1,\"kind\":\"drip_changed\",\"seq\":%1}").arg(s)});
            if (s % 10 == 0)
                history.Record({t0 + s * 1000, BedName(s % beds), record::kAlarm, QStringLiteral("state")});
            const qint64 due = static_cast<qint64>(s + 1) * 1000 / kSpeed;
            if (clock.elapsed() < due)
                QThread::msleep(static_cast<unsigned long>(due - clock.elapsed()));
        }
    } // closed: the rest committed and the log checkpointed into the file
    const QString path = folder + QStringLiteral("/history.sqlite");
    const qint64 written = WriteBytes() - before;
    const qint64 growth = FileBytes(path) - startSize;
    std::printf("  trend committed every %2d s: %.1f MiB written for %.1f MiB of growth: %.1f times"
                " (%.0f KiB/s written at real speed)\n",
                trendBatchSeconds, static_cast<double>(written) / (1 << 20), static_cast<double>(growth) / (1 << 20),
                growth > 0 ? static_cast<double>(written) / static_cast<double>(growth) : 0.0,
                static_cast<double>(written) / 1024 / loadSeconds);
}

// 3. What "acknowledged means kept" costs: each bed event committed on the
//    broker client's thread before its acknowledgement (KeepReceived, one
//    commit of the log each, no sync), timed call by call, beside the plain
//    hand-over of a record the window's thread makes.
void Acknowledged(int events)
{
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/bench-history-XXXXXX"));
    StationHistory history;
    if (!history.Open(dir.filePath(QStringLiteral("h"))).isEmpty())
        return;
    const qint64 t0 = QDateTime::currentMSecsSinceEpoch();
    std::vector<double> keepMs, handMs;
    QElapsedTimer total;
    std::thread network([&] {
        total.start();
        for (int i = 1; i <= events; ++i) {
            BedEvent e;
            e.session = t0;
            e.seq = i;
            e.ts = t0 + i;
            e.kind = QStringLiteral("board_attached");
            e.json = QStringLiteral("{\"schema\":1,\"session\":%1,\"seq\":%2,\"kind\":\"board_attached\",\"input\":0}")
                         .arg(t0)
                         .arg(i)
                         .toUtf8();
            QElapsedTimer one;
            one.start();
            if (!history.KeepReceived(BedName(i % 40), e, t0 + i, 1000))
                std::fprintf(stderr, "bench-history: event %d not kept in time\n", i);
            keepMs.push_back(static_cast<double>(one.nsecsElapsed()) / 1e6);
        }
    });
    network.join();
    const double seconds = static_cast<double>(total.nsecsElapsed()) / 1e9;
    for (int i = 1; i <= events; ++i) {
        QElapsedTimer one;
        one.start();
        history.Record({t0 + i, BedName(i % 40), record::kEvent, QStringLiteral("{\"seq\":%1}").arg(i)});
        handMs.push_back(static_cast<double>(one.nsecsElapsed()) / 1e6);
    }
    std::sort(keepMs.begin(), keepMs.end());
    std::sort(handMs.begin(), handMs.end());
    const auto at = [](const std::vector<double>& v, double share) {
        return v[std::min(v.size() - 1, static_cast<std::size_t>(share * static_cast<double>(v.size())))];
    };
    std::printf("acknowledged means kept: %d events, each committed before its acknowledgement: %.0f events/s on one"
                " thread; a call median %.3f ms, p99 %.3f ms, longest %.2f ms (a record only handed over: median"
                " %.4f ms)\n",
                events, events / seconds, at(keepMs, 0.5), at(keepMs, 0.99), keepMs.back(), at(handMs, 0.5));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int beds = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;
    const int days = argc > 2 ? std::max(2, atoi(argv[2])) : 31;
    const int load = argc > 3 ? std::max(10, atoi(argv[3])) : 300;
    Acknowledged(5000);
    MonthShaped(beds, days);
    std::printf("writes against growth: %d beds, %d s of load played ten times faster\n", beds, load);
    Writes(beds, load, 1);
    Writes(beds, load, 60);
    return 0;
}
