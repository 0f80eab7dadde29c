// The station's history on a disk that fails it: a file that cannot be
// used says why, a removed file is said and a new one kept, a full disk
// keeps the writes (within their budget, alarms last to go) until it is
// back, and one bed cannot take more than its quota.
#include "station/PendingWrites.h"
#include "station/StationHistory.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using namespace nimbrel::station;

namespace {

// The writer answers on its own thread: its fault is looked at until it comes, or not.
QString FaultWithin(const StationHistory& history, int ms, const QString& containing = {})
{
    // Polls until the fault is non-empty and holds the wanted text; with no text given, any fault
    // ends the wait.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        const QString f = history.Fault();
        if (!f.isEmpty() && (containing.isEmpty() || f.contains(containing)))
            return f;
        // qWait keeps this thread's events running between two looks, which a plain sleep would
        // not.
        QTest::qWait(50);
    }
    // On a timeout this is the latest fault, perhaps empty or without the wanted text, so callers
    // check the result again.
    return history.Fault();
}

bool ClearWithin(const StationHistory& history, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!history.Fault().isEmpty() && t.elapsed() < ms)
        QTest::qWait(50);
    // Read afresh, so a fault that cleared during the last wait still counts as cleared.
    return history.Fault().isEmpty();
}

// Every file this process writes is cut off at `bytes` (as a full disk
// would), until the returned limit is put back.
struct FileSizeLimit {
    explicit FileSizeLimit(rlim_t bytes)
    {
        // Lift() does not undo this: the signal stays ignored for the rest of the process, and a
        // write past the limit fails with an error instead.
        std::signal(SIGXFSZ, SIG_IGN); // a refused write, not a killed process
        getrlimit(RLIMIT_FSIZE, &before);
        rlimit cut = before;
        // Only the soft limit is lowered. The hard one stays as it was, so a process without
        // privileges can raise the soft one again.
        cut.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &cut);
    }
    // A failed QVERIFY returns early from the test, and the limit must not outlast it. After an
    // explicit Lift() this sets the same saved limit again, which changes nothing.
    ~FileSizeLimit() { Lift(); }
    void Lift() { setrlimit(RLIMIT_FSIZE, &before); }
    rlimit before{};
};

TrendPoint Point(qint64 ts) { return TrendPoint{ts, 1, 2, 3, 4, std::optional<std::int64_t>(1)}; }

} // namespace

class HistoryDiskTest : public QObject {
    Q_OBJECT
private slots:
    void aHistoryThatCannotBeKeptSaysWhy_data()
    {
        QTest::addColumn<QString>("make");
        QTest::newRow("not a database") << "garbage";
        QTest::newRow("a file where its folder goes") << "file-for-folder";
        QTest::newRow("read-only") << "read-only";
    }

    void aHistoryThatCannotBeKeptSaysWhy()
    {
        QFETCH(QString, make);
        QTemporaryDir dir;
        const QString folder = dir.filePath("h");
        // A plain file takes the folder's name, so the folder cannot be made. The other rows make
        // the folder and spoil the database file in it.
        if (make == "file-for-folder") {
            QFile f(folder);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else {
            QVERIFY(QDir().mkpath(folder));
            QFile f(folder + "/history.sqlite");
            QVERIFY(f.open(QIODevice::WriteOnly));
            if (make == "garbage")
                f.write(QByteArray(8192, 'x'));
            f.close();
            if (make == "read-only") {
                if (geteuid() == 0)
                    QSKIP("root writes through a file's modes");
                // An empty file is a database still to be made: read-only, it cannot be.
                QFile::setPermissions(f.fileName(), QFile::ReadOwner);
                // The folder loses its write mode too, so that no new file can be made beside the
                // database; the execute mode still lets the owner reach into it.
                QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
            }
        }
        StationHistory history;
        // The reason is expected twice: here as the result of the open, and below through Fault(),
        // which the station can ask later.
        const QString why = history.Open(folder);
        QVERIFY2(!why.trimmed().isEmpty(), "the open says why");
        const QString fault = FaultWithin(history, 3000);
        QVERIFY2(!fault.trimmed().isEmpty(), "the station is told why");
        QVERIFY2(!fault.contains("no reason given"), qPrintable(fault));
        history.Record({1, "A", record::kAlarm, "state"}); // kept pending, the window not held
        QVERIFY(!history.Flush(500));
        if (make == "read-only")
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void aRemovedHistoryIsSaidAndANewOneKept()
    {
        QTemporaryDir dir;
        StationHistory history;
        QCOMPARE(history.Open(dir.filePath("h")), QString());
        history.Record({1, "A", record::kAlarm, "before"});
        QVERIFY(history.Flush());
        // SQLite's side files go as well, since committed rows may still be in the -wal file and
        // not yet in the main one.
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(history.FilePath() + suffix);
        QVERIFY2(FaultWithin(history, 6000, "removed").contains("removed"), qPrintable(history.Fault()));
        history.Record({2, "A", record::kAlarm, "after"});
        QVERIFY(history.Flush());
        QVERIFY(QFile::exists(history.FilePath()));
        // Only "after" may be there: "before" was flushed to the removed file, so finding it would
        // mean the old file was still in use.
        const auto records = history.Records({}, 0, 100);
        QCOMPARE(records.size(), std::size_t{1});
        QCOMPARE(records[0].detail, QStringLiteral("after"));
        QVERIFY2(history.Fault().contains("removed"), "what was lost stays said");
    }

    void aFullDiskKeepsTheWritesUntilItIsBack()
    {
        QTemporaryDir dir;
        StationHistory history;
        QCOMPARE(history.Open(dir.filePath("h")), QString());
        // Flushed before the limit is set, so that there is a -wal file whose size can be
        // measured.
        history.Record({1, "A", record::kAlarm, "first"});
        QVERIFY(history.Flush());
        {
            // Leaves 4096 bytes of growth, while the forty details below come to 40,000
            // characters, so they cannot all be written.
            FileSizeLimit full(QFileInfo(history.FilePath() + "-wal").size() + 4096);
            for (int i = 0; i < 40; ++i) {
                history.Record({10 + i, "A", record::kAlarm, QString(1000, QChar('a' + i % 26))});
                history.Trend("A", Point(10 + i));
            }
            QVERIFY(!history.Flush(3000));
            const QString fault = FaultWithin(history, 3000);
            QVERIFY2(!fault.isEmpty(), "a full disk is said");
            full.Lift();
            // Unlike the fault of a removed file, this one must clear, and without a new write to
            // prompt it.
            QVERIFY2(ClearWithin(history, 5000), qPrintable(history.Fault()));
        }
        QVERIFY(history.Flush());
        // The first record and the forty from the loop make 41: nothing was lost while the disk
        // was full, and nothing was written twice on the retry.
        QCOMPARE(history.Records("A", 0, 1000).size(), std::size_t{41});
        QCOMPARE(history.TrendOf("A", 0).size(), std::size_t{40});
    }

    void pendingWritesGiveUpTrendFirstAndAlarmsLast()
    {
        PendingWrites pending(4000);
        pending.AddRecord({1, "A", record::kAlarm, "alarm 1"}, true);
        pending.AddRecord({2, "A", record::kEvent, "event 1"}, false);
        for (int i = 0; i < 10; ++i)
            pending.AddTrend("A", Point(i));
        QCOMPARE(pending.Dropped().trend, 0);
        // Each record this long is over a quarter of the budget.
        for (int i = 0; i < 4; ++i)
            pending.AddRecord({10 + i, "A", record::kAlarm, QString(500, 'x')}, true);
        // Four records of over 1000 each exceed the budget of 4000 by themselves, so all ten
        // points must go and at least one record with them.
        QCOMPARE(pending.Dropped().trend, 10);
        QVERIFY(pending.Dropped().records >= 1);
        PendingBatch batch = pending.TakeAll();
        QVERIFY(batch.trend.empty());
        for (const StoredRecord& r : batch.records)
            QVERIFY2(r.kind == record::kAlarm, "an event went before any alarm");
        QCOMPARE(batch.records.back().ms, std::int64_t{13}); // the newest kept
        // Five alarms went in, "alarm 1" and the four long ones. Kept and dropped must add up to
        // that: with three kept, two must be counted as dropped.
        const std::int64_t alarmsKept = static_cast<std::int64_t>(batch.records.size());
        QCOMPARE(alarmsKept + pending.Dropped().alarms, std::int64_t{5});
        // A failed commit's writes come back in front, in their order.
        const std::uint64_t upTo = batch.UpTo();
        // Added while the batch is out, as happens when new writes arrive during a commit; the
        // batch put back must still come out before it.
        pending.AddRecord({20, "A", record::kEvent, "later"}, false);
        pending.PutBack(std::move(batch));
        PendingBatch again = pending.TakeRecords();
        QCOMPARE(again.records.back().detail, QStringLiteral("later"));
        // The second condition covers a batch of a single alarm, which together with the later
        // event makes two.
        QVERIFY(again.tickets.front() < upTo || again.tickets.size() == 2);
        QVERIFY(std::is_sorted(again.tickets.begin(), again.tickets.end()));
    }

    void oneBedCannotTakeMoreThanItsQuota()
    {
        QTemporaryDir dir;
        HistoryLimits limits;
        // The 400 events, even cut to 1 KiB each, are far more than 64 KiB, so old rows have to
        // go.
        limits.bedQuotaBytes = 64 * 1024;
        limits.mostDetailBytes = 1024;
        StationHistory history(limits);
        QCOMPARE(history.Open(dir.filePath("h")), QString());
        // The oldest row of bed X, so dropping by age alone would lose it first. Bed Y's row is
        // nearly as old and shows that X's quota costs no other bed.
        history.Record({0, "X", record::kAlarm, "the first alarm"});
        history.Record({1, "Y", record::kEvent, "a quiet bed"});
        for (int i = 0; i < 400; ++i)
            history.Record({10 + i, "X", record::kEvent, QString(60 * 1024, QChar('0' + i % 10))});
        QVERIFY(history.WaitIdle(20000));
        const auto x = history.Records("X", 0, 1 << 30);
        qint64 bytes = 0;
        for (const StoredRecord& r : x) {
            QVERIFY2(r.detail.toUtf8().size() <= 1024, "a detail is cut to its limit");
            bytes += RecordCost(r);
        }
        QVERIFY2(bytes <= limits.bedQuotaBytes, qPrintable(QString::number(bytes)));
        // Keeps the quota check honest: a history that threw nearly everything away would pass
        // that one too.
        QVERIFY(x.size() > 10);
        QCOMPARE(x.front().kind, record::kAlarm); // the alarm stays, the oldest events went
        // The last event has ms 10 + 399 = 409, so the newest was kept.
        QCOMPARE(x.back().ms, std::int64_t{409});
        QVERIFY(x.back().detail.endsWith("bytes, cut)"));
        QCOMPARE(history.Records("Y", 0, 100).size(), std::size_t{1});
    }
};

// The guiless main still makes a QCoreApplication, which qWait and the loading of the SQL driver
// rely on.
QTEST_GUILESS_MAIN(HistoryDiskTest)
#include "HistoryDiskTest.moc"
