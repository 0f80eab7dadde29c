// The trend chart and the log view over a real history file: the last hour
// with its alarm periods, the log's filter and its CSV.
#include "station/LogView.h"
#include "station/TrendWindow.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace nimbrel::station;

namespace {
StoredRecord R(qint64 ms, const char* kind) { return {ms, "A", kind, ""}; }
using Periods = std::vector<std::pair<std::int64_t, std::int64_t>>;
} // namespace

class StationViewsTest : public QObject {
    Q_OBJECT
private slots:
    void alarmPeriodsFromTheRecords()
    {
        QCOMPARE(AlarmPeriods({R(10, "alarm"), R(20, "alarm_end"), R(30, "alarm")}, 0, 100), (Periods{{10, 20}, {30, 100}}));
        // On before the span: drawn from its start; ended before it: not drawn.
        QCOMPARE(AlarmPeriods({R(5, "alarm"), R(8, "alarm_end"), R(40, "alarm"), R(60, "alarm_end")}, 50, 100),
                 (Periods{{50, 60}}));
        QCOMPARE(AlarmPeriods({R(70, "alarm_end")}, 50, 100), (Periods{{50, 70}}));
        QCOMPARE(AlarmPeriods({R(10, "lost"), R(20, "event")}, 0, 100), Periods{});
    }

    void theTrendShowsTheLastHourOfItsBed()
    {
        QTemporaryDir dir;
        StationHistory history;
        QCOMPARE(history.Open(dir.filePath("h")), QString());
        const qint64 now = 1800000000000;
        for (qint64 s = 0; s < 7200; s += 10)
            history.Trend("A", TrendPoint{now - s * 1000, 400, 420, 410, 500, std::optional<std::int64_t>(1)});
        history.Trend("B", TrendPoint{now, 1, 2, 3, 4, {}});
        history.Record({now - 600000, "A", "alarm", "state"});
        history.Record({now - 300000, "A", "alarm_end", "state"});
        history.Flush();
        TrendWindow window(history, "A", now);
        QCOMPARE(window.Points(), 361); // an hour of points every 10 s, both ends in
        QCOMPARE(window.AlarmPeriodsShown(), 1);
        if (!qEnvironmentVariableIsEmpty("NIMBREL_TREND_SHOT")) {
            window.show();
            QTest::qWait(200);
            window.grab().save(qEnvironmentVariable("NIMBREL_TREND_SHOT"));
        }
    }

    void theLogFiltersAndExports()
    {
        QTemporaryDir dir;
        StationHistory history;
        QCOMPARE(history.Open(dir.filePath("h")), QString());
        const qint64 now = 1800000000000;
        history.Record({now - 1000, "A", "alarm", "state"});
        history.Record({now - 900, "B", "lost", "will"});
        history.Record({now - 800, "", "link_lost", ""});
        LogView log(history, {"A", "B"}, now);
        QCOMPARE(log.Rows(), 3);
        log.SetFilter("B", now - 5000, now);
        QCOMPARE(log.Rows(), 1);
        log.SetFilter({}, now - 850, now);
        QCOMPARE(log.Rows(), 1);
        log.SetFilter({}, now - 5000, now);
        const QString csv = dir.filePath("log.csv");
        QCOMPARE(log.Export(csv), QString());
        QFile f(csv);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        QCOMPARE(lines.size(), 5);
        QVERIFY(lines[2].contains(",B,lost,will"));
        QVERIFY(!log.Export(dir.filePath("no/such/folder/log.csv")).isEmpty());
    }
};

QTEST_MAIN(StationViewsTest)
#include "StationViewsTest.moc"
