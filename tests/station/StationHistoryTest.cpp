// The station's history in a real SQLite file: an alarm is on disk when its
// record returns, the rest after a flush; bags come back after a restart;
// the filter, the CSV and the retention.
#include "station/StationHistory.h"
#include "station/HistoryThinning.h"
#include "station/LogCsv.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace nimbrel::station;

namespace {

// Rows of `table` as another process would see them: through a connection of its own.
int RowsOnDisk(const QString& file, const QString& table)
{
    int n = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reader"));
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT COUNT(*) FROM ") + table) && q.next())
                n = q.value(0).toInt();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("reader"));
    return n;
}

TrendPoint Point(qint64 ts, double last, std::optional<qint64> drops = {})
{
    return TrendPoint{ts, last - 1, last + 1, last, 500, drops};
}

BedEvent Event(qint64 session, qint64 seq)
{
    BedEvent e;
    e.session = session;
    e.seq = seq;
    e.ts = 1000 * seq;
    e.kind = QStringLiteral("board_attached");
    e.json = QStringLiteral("{\"session\":%1,\"seq\":%2}").arg(session).arg(seq).toUtf8();
    return e;
}

// The record the station makes of a bed's event.
Record RecordOf(const QString& kind, const BedEvent& e, qint64 ms)
{
    return Record{ms, "A", kind, QString::fromUtf8(e.json), EventKey{e.session, e.seq, e.ts}};
}

} // namespace

class StationHistoryTest : public QObject {
    Q_OBJECT
private slots:
    // A bed's event is on disk when KeepReceived returns, and in the records
    // once: its record, a repeat of it (received or recorded again, also by
    // a later run of the station), and one a station ended before recording,
    // which the next open records as told late, at the bed's time.
    void aReceivedEventIsKeptAndRecordedOnce()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("h");
        {
            StationHistory history;
            QCOMPARE(history.Open(folder), QString());
            for (qint64 seq = 1; seq <= 3; ++seq)
                QVERIFY(history.KeepReceived("A", Event(7, seq), 50000 + seq, 10000));
            QCOMPARE(RowsOnDisk(history.FilePath(), "received_events"), 3);
            QVERIFY(history.KeepReceived("A", Event(7, 1), 50010, 10000)); // the broker's repeat
            history.Record(RecordOf(record::kEvent, Event(7, 1), 50001));
            history.Record(RecordOf(record::kEvent, Event(7, 1), 50011)); // the repeat, judged again
            QVERIFY(history.Flush());
            QCOMPARE(RowsOnDisk(history.FilePath(), "received_events"), 3);
            QCOMPARE(RowsOnDisk(history.FilePath(), "records"), 1);
        } // 2 and 3 were never recorded: the station ended first
        StationHistory again;
        QCOMPARE(again.Open(folder), QString());
        QVERIFY(again.KeepReceived("A", Event(7, 3), 60000, 10000)); // sent again after the restart
        again.Record(RecordOf(record::kEventLate, Event(7, 3), 3000));
        again.Record(RecordOf(record::kEvent, Event(8, 1), 60001)); // another run: the same number is another event
        QVERIFY(again.Flush());
        const auto all = again.Records("A", 0, 1e9);
        QStringList seen;
        for (const StoredRecord& r : all)
            seen << QStringLiteral("%1 %2 %3").arg(r.ms).arg(r.kind, r.detail);
        QCOMPARE(seen,
                 (QStringList{"2000 event_late {\"session\":7,\"seq\":2}", "3000 event_late {\"session\":7,\"seq\":3}",
                              "50001 event {\"session\":7,\"seq\":1}", "60001 event {\"session\":8,\"seq\":1}"}));
    }

    void anAlarmIsOnDiskWhenItsRecordReturnsTheRestAfterTheFlush()
    {
        QTemporaryDir dir;
        HistoryLimits limits;
        limits.alarmCommitWaitMs = 10000; // a loaded machine's disk may take longer than the window waits
        StationHistory history(limits);
        QCOMPARE(history.Open(dir.filePath("h")), QString());
        history.Record({1000, "A", record::kEvent, "{\"kind\":\"monitoring_started\"}"});
        history.Trend("A", Point(1000, 400));
        QCOMPARE(RowsOnDisk(history.FilePath(), "records"), 0);
        history.Record({1001, "A", record::kAlarm, "state"});
        // The alarm took the records gathered before it along, in order; the
        // trend waits for its own, rarer commit.
        QCOMPARE(RowsOnDisk(history.FilePath(), "records"), 2);
        QCOMPARE(RowsOnDisk(history.FilePath(), "trend"), 0);
        history.Trend("A", Point(2000, 410));
        history.Record({2001, "", record::kRefused, "not JSON"});
        QCOMPARE(RowsOnDisk(history.FilePath(), "records"), 2);
        QVERIFY(history.Flush());
        QCOMPARE(RowsOnDisk(history.FilePath(), "records"), 3);
        QCOMPARE(RowsOnDisk(history.FilePath(), "trend"), 2);
        const auto all = history.Records({}, 0, 9999);
        QCOMPARE(all.size(), std::size_t{3});
        QCOMPARE(all[1].kind, record::kAlarm);
        QCOMPARE(all[2].bed, QString());
    }

    void bagsComeBackAfterARestartAndTheFolderIsPrivate()
    {
        QTemporaryDir dir;
        {
            StationHistory history;
            QCOMPARE(history.Open(dir.filePath("h")), QString());
            history.Bag("A", Bag{500, 120.5, InfusionOrder{120, 100, 10, {30, 3}}});
            history.Bag("B", Bag{1000, 0, InfusionOrder{60, 0, 5.5, {20, 4}}});
            history.Bag("A", Bag{500, 130, {}}); // its order ended
        }                                        // closed with a flush, as at a normal end
        StationHistory again;
        QCOMPARE(again.Open(dir.filePath("h")), QString());
        const auto bags = again.Bags();
        QCOMPARE(bags.size(), std::size_t{2});
        QCOMPARE(bags.at("A").usedMl, 130.0);
        QVERIFY(!bags.at("A").order.Active());
        QCOMPARE(bags.at("B").bagMl, 1000.0);
        // The order of a bag comes back with it, its volume run in and its tolerance.
        const InfusionOrder& b = bags.at("B").order;
        QCOMPARE(b.rateMlH, 60.0);
        QCOMPARE(b.volumeMl, 0.0);
        QCOMPARE(b.givenMl, 5.5);
        QCOMPARE(b.tolerance.deviationPct, 20);
        QCOMPARE(b.tolerance.deviationMin, 4);
        QCOMPARE(QFileInfo(dir.filePath("h")).permissions() & (QFile::ReadOther | QFile::ReadGroup),
                 QFile::Permissions());
    }

    void theLogIsFilteredByBedAndTime()
    {
        QTemporaryDir dir;
        StationHistory history;
        QCOMPARE(history.Open(dir.filePath("h")), QString());
        for (int i = 0; i < 10; ++i)
            history.Record({i * 1000, i % 2 ? "A" : "B", record::kAlarm, QString::number(i)});
        QCOMPARE(history.Records("A", 0, 1e9).size(), std::size_t{5});
        QCOMPARE(history.Records({}, 2000, 4000).size(), std::size_t{3});
        QCOMPARE(history.Records("B", 2000, 4000).size(), std::size_t{2});
        QCOMPARE(history.Records("'; DROP TABLE records; --", 0, 1e9).size(), std::size_t{0});
        QCOMPARE(history.Records({}, 0, 1e9).size(), std::size_t{10});
    }

    void theCsvQuotesWhatMustBeQuotedAndDisarmsFormulas()
    {
        const QByteArray csv = LogCsv({{0, "A", "event", "{\"kind\":\"x\",\"v\":1}"},
                                       {0, "B", "refused", "=HYPERLINK(1)"},
                                       {0, "C", "alarm", "plain"}},
                                      "t,bed,kind,detail");
        const QList<QByteArray> lines = csv.split('\n');
        QCOMPARE(lines.size(), 5); // the header, three rows, the empty rest after the last CRLF
        QVERIFY(lines[0] == "t,bed,kind,detail\r");
        QVERIFY2(lines[1].endsWith(",A,event,\"{\"\"kind\"\":\"\"x\"\",\"\"v\"\":1}\"\r"), lines[1].constData());
        QVERIFY2(lines[2].endsWith(",B,refused,\"'=HYPERLINK(1)\"\r"), lines[2].constData());
        QVERIFY2(lines[3].endsWith(",C,alarm,plain\r"), lines[3].constData());
    }

    void oldTrendIsThinnedToMinutesThenDroppedAndOldRecordsDropped()
    {
        QTemporaryDir dir;
        StationHistory history;
        QCOMPARE(history.Open(dir.filePath("h")), QString());
        const qint64 now = 100LL * 24 * kHourMs;
        const qint64 twoDaysAgo = (now - 2 * 24 * kHourMs) / 60000 * 60000;
        for (int s = 1; s <= 120; ++s) // two minutes a second at a time, the last value its second
            history.Trend("A", Point(twoDaysAgo + s * 1000 - 500, s, 2));
        history.Trend("A", Point(now - kCoarseTrendMs - 60000, 7, 1)); // past every retention
        history.Trend("A", Point(now - 1000, 9));                      // today's: kept as it is
        history.Record({now - kRecordMs - 1, "A", record::kAlarm, "old"});
        history.Record({now - 1, "A", record::kAlarm, "new"});
        history.Thin(now);
        QVERIFY(history.WaitIdle(10000));
        const auto trend = history.TrendOf("A", 0);
        QCOMPARE(trend.size(), std::size_t{3}); // the two minutes, at their starts, and today's second
        QCOMPARE(trend[0].ts, twoDaysAgo);
        QCOMPARE(trend[0].min, 0.0);
        QCOMPARE(trend[0].max, 61.0);
        QCOMPARE(trend[0].last, 60.0);
        QCOMPARE(trend[0].drops, std::optional<qint64>(120));
        QCOMPARE(trend[1].ts, twoDaysAgo + 60000);
        QCOMPARE(trend[1].last, 120.0);
        QCOMPARE(trend[2].ts, now - 1000);
        const auto records = history.Records({}, 0, now);
        QCOMPARE(records.size(), std::size_t{1});
        QCOMPARE(records[0].detail, QStringLiteral("new"));
    }

    void thinningWalksEveryBedInSlicesAndDropsWhatIsDatedFarAhead()
    {
        // More seconds per bed than one slice takes, several beds, a point a
        // bed's wrong clock dated a week ahead, and a late second for a
        // minute thinned before: every minute comes out once, whole.
        QTemporaryDir dir;
        StationHistory history;
        QCOMPARE(history.Open(dir.filePath("h")), QString());
        const qint64 now = 400LL * 24 * kHourMs;
        const qint64 start = (now - 3 * 24 * kHourMs) / 60000 * 60000;
        const int seconds = 3 * kThinSliceRows + 30; // ends inside a minute
        for (const char* bed : {"A", "B", "C"})
            for (int s = 0; s < seconds; ++s)
                history.Trend(bed, Point(start + s * 1000 + 1, 1, 1));
        history.Trend("B", Point(now + 7 * 24 * kHourMs, 5));
        history.Trend("B", Point(now + kHourMs, 6)); // a clock a little ahead: kept
        history.Thin(now);
        QVERIFY(history.WaitIdle(20000));
        const qint64 minutes = (seconds + 59) / 60;
        for (const char* bed : {"A", "C"}) {
            const auto trend = history.TrendOf(bed, 0);
            QCOMPARE(trend.size(), std::size_t(minutes));
            QCOMPARE(trend.front().drops, std::optional<qint64>(60));
            QCOMPARE(trend.back().drops, std::optional<qint64>(seconds % 60));
            QCOMPARE(trend.back().ts, start + (minutes - 1) * 60000);
        }
        QCOMPARE(history.TrendOf("B", 0).size(), std::size_t(minutes + 1));
        QCOMPARE(history.TrendOf("B", 0).back().last, 6.0);

        history.Trend("A", Point(start + 500, 9, 4)); // late, for the first minute
        history.Thin(now);
        QVERIFY(history.WaitIdle(20000));
        const auto a = history.TrendOf("A", 0);
        QCOMPARE(a.size(), std::size_t(minutes));
        QCOMPARE(a.front().drops, std::optional<qint64>(64));
        QCOMPARE(a.front().max, 10.0);
    }

    void whatWasThinnedBeforeStaysReadableAfterARestart()
    {
        QTemporaryDir dir;
        const qint64 now = 400LL * 24 * kHourMs;
        const qint64 old = (now - 2 * 24 * kHourMs) / 60000 * 60000;
        {
            StationHistory history;
            QCOMPARE(history.Open(dir.filePath("h")), QString());
            history.Trend("A", Point(old + 1000, 3, 1));
            history.Trend("A", Point(now - 1000, 4, 1));
            history.Thin(now);
            QVERIFY(history.WaitIdle(10000));
        }
        StationHistory again;
        QCOMPARE(again.Open(dir.filePath("h")), QString());
        const auto trend = again.TrendOf("A", 0);
        QCOMPARE(trend.size(), std::size_t{2});
        QCOMPARE(trend[0].ts, old);
        QCOMPARE(trend[1].ts, now - 1000);
        QCOMPARE(again.TrendOf("A", now - 5000).size(), std::size_t{1});
    }
};

QTEST_GUILESS_MAIN(StationHistoryTest)
#include "StationHistoryTest.moc"
