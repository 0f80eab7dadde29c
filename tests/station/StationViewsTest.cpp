// The trend chart and the log view over a real history file: the last hour
// with its alarm periods, the log's filter and its CSV.
#include "station/InfusionOrder.h"
#include "station/LogView.h"
#include "station/RecordWords.h"
#include "station/TrendWindow.h"

#include <QFile>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace nimbrel::station;

namespace {
// Bed and detail are fixed, as the AlarmPeriods checks below turn on time and kind alone.
StoredRecord R(qint64 ms, const char* kind) { return {ms, "A", kind, ""}; }
using Periods = std::vector<std::pair<std::int64_t, std::int64_t>>;
} // namespace

// The two tests of a view fill a history in a temporary folder of their own; the alarm period and
// wording tests call plain functions. Open and Export answer with an error text, and an empty one
// means success.
class StationViewsTest : public QObject {
    Q_OBJECT
private slots:
    // The last two arguments are the ends of the span. An alarm with no end yet runs to the span's
    // end, 30 to 100 in the first case.
    void alarmPeriodsFromTheRecords()
    {
        QCOMPARE(AlarmPeriods({R(10, "alarm"), R(20, "alarm_end"), R(30, "alarm")}, 0, 100),
                 (Periods{{10, 20}, {30, 100}}));
        // On before the span: drawn from its start; ended before it: not drawn.
        QCOMPARE(AlarmPeriods({R(5, "alarm"), R(8, "alarm_end"), R(40, "alarm"), R(60, "alarm_end")}, 50, 100),
                 (Periods{{50, 60}}));
        // An end whose alarm is not among the records counts as on from the start of the span,
        // here 50 to 70.
        QCOMPARE(AlarmPeriods({R(70, "alarm_end")}, 50, 100), (Periods{{50, 70}}));
        QCOMPARE(AlarmPeriods({R(10, "lost"), R(20, "event")}, 0, 100), Periods{});
    }

    void theTrendShowsTheLastHourOfItsBed()
    {
        // The folder is declared before the history and the history before the window, so they go
        // in reverse: the window, the history, then the folder with its files.
        QTemporaryDir dir;
        StationHistory history;
        QCOMPARE(history.Open(dir.filePath("h")), QString());
        const qint64 now = 1800000000000;
        // Two hours of points, 720 at one every 10 s, so about half of them lie outside the hour
        // the window shows.
        for (qint64 s = 0; s < 7200; s += 10)
            history.Trend("A", TrendPoint{now - s * 1000, 400, 420, 410, 500, std::optional<std::int64_t>(1)});
        // Inside the hour but of another bed; counted in by mistake, it would make 362 points.
        history.Trend("B", TrendPoint{now, 1, 2, 3, 4, {}});
        history.Record({now - 600000, "A", "alarm", "state"});
        history.Record({now - 300000, "A", "alarm_end", "state"});
        history.Flush();
        TrendWindow window(history, "A", now);
        QCOMPARE(window.Points(), 361); // an hour of points every 10 s, both ends in
        QCOMPARE(window.AlarmPeriodsShown(), 1);
        // Skipped unless the variable is set; its value is then the file the window's picture is
        // saved to. The wait gives the window time to be shown and painted before grab.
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
        // One record of bed A, one of B and one with no bed, 100 ms apart, so a filter by bed and
        // one by time can each pick out a single row.
        history.Record({now - 1000, "A", "alarm", "state"});
        history.Record({now - 900, "B", "lost", "will"});
        history.Record({now - 800, "", "link_lost", ""});
        LogView log(history, {"A", "B"}, now);
        QCOMPARE(log.Rows(), 3);
        // In words, never the codes the history keeps.
        const auto* table = log.findChild<QTableWidget*>();
        QVERIFY(table);
        QCOMPARE(table->item(0, 2)->text(), KindInWords("alarm"));
        QCOMPARE(table->item(0, 3)->text(), QString());
        log.SetFilter("B", now - 5000, now);
        QCOMPARE(log.Rows(), 1);
        // An empty bed in the filter lets records through whatever their bed, none included. From
        // 850 ms before now, just the link_lost at 800 ms is left.
        log.SetFilter({}, now - 850, now);
        QCOMPARE(log.Rows(), 1);
        log.SetFilter({}, now - 5000, now);
        const QString csv = dir.filePath("log.csv");
        QCOMPARE(log.Export(csv), QString());
        QFile f(csv);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        // A heading line, the three records and the empty piece after the last line break.
        // lines[2] is thus bed B's record, and it holds the codes lost and will, which the CSV
        // keeps though the table shows words.
        QCOMPARE(lines.size(), 5);
        QVERIFY(lines[2].contains(",B,lost,will"));
        QVERIFY(!log.Export(dir.filePath("no/such/folder/log.csv")).isEmpty());
    }

    // The history keeps codes; the log shows them in words, and what has no words as it is.
    void theLogShowsItsRecordsInWords_data()
    {
        // A row's values are matched to these four columns by order, and QFETCH in the test finds
        // them by name and type, so the two functions must change together.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("kindShown");
        QTest::addColumn<QString>("detailShown");
        QTest::newRow("a bed's alarm") << "alarm"
                                       << "state"
                                       << "警報"
                                       << "";
        QTest::newRow("lost by its will") << "lost"
                                          << "will"
                                          << "通信断"
                                          << "ベッドとの接続が切れました";
        QTest::newRow("lost by silence") << "lost"
                                         << "silence"
                                         << "通信断"
                                         << "ベッドから状態が届きません";
        QTest::newRow("the link back") << "link_back"
                                       << ""
                                       << "ブローカーとの通信回復"
                                       << "";
        // Seconds in the record, minutes in the log: 120 s becomes 2.
        QTest::newRow("a pause") << "pause"
                                 << "120 s"
                                 << "消音"
                                 << "2分間";
        QTest::newRow("a pause ended early") << "pause_end"
                                             << "new alarm"
                                             << "消音終了"
                                             << "新しい警報";
        QTest::newRow("a bag low") << "bag_low"
                                   << "30 ml left"
                                   << "輸液残りわずか"
                                   << "30 ml left";
        // The value and the level are picked out of the JSON; the seq and the mode are not shown.
        QTest::newRow("a bed's event, not its JSON")
            << "event"
            << R"({"seq":4,"kind":"alarm_raised","value":712,"level":640,"mode":"surface"})"
            << "ベッドの記録"
            << "警報発生　値 712 / レベル 640";
        QTest::newRow("an event delivered late") << "event_late"
                                                 << R"({"kind":"monitoring_stopped","mode":"drip"})"
                                                 << "ベッドの記録 (遅れて届いた)"
                                                 << "モニター終了";
        // The order's details as the station writes them (OrderDetail), so a change of their shape shows here.
        const QString order = OrderDetail(InfusionOrder{120, 500, 0, {25, 2}});
        // A rate of 80 ml/h, a volume of 0 and a tolerance of 40 % and 5 minutes. A volume of 0
        // stands for none, so its part is missing from the words expected below.
        const QString noVolume = OrderDetail(InfusionOrder{80, 0, 0, {40, 5}});
        QTest::newRow("an order") << "order" << order << "点滴オーダー"
                                  << "指示 120.0 ml/h　予定量 500 ml　許容 ±25 % 2分";
        QTest::newRow("an order without volume") << "order" << noVolume << "点滴オーダー"
                                                 << "指示 80.0 ml/h　許容 ±40 % 5分";
        QTest::newRow("an order ended by hand") << "order_end"
                                                << "by hand"
                                                << "点滴オーダー終了"
                                                << "手動で終了";
        QTest::newRow("an order ended by a new one") << "order_end"
                                                     << "new order"
                                                     << "点滴オーダー終了"
                                                     << "新しいオーダー";
        QTest::newRow("an order ended with its bag") << "order_end"
                                                     << "new bag"
                                                     << "点滴オーダー終了"
                                                     << "新しいバッグ";
        // The order's own text follows the rate, so its words must come out as they do in the
        // order row above.
        QTest::newRow("a rate off its order") << "rate_deviation"
                                              << "52 drops/min, ordered " + order << "流量が指示から外れています"
                                              << "52 滴/分　指示 120.0 ml/h　予定量 500 ml　許容 ±25 % 2分";
        QTest::newRow("a rate back on its order") << "rate_deviation_end"
                                                  << "40 drops/min, ordered " + noVolume << "流量が指示に戻りました"
                                                  << "40 滴/分　指示 80.0 ml/h　許容 ±40 % 5分";
        // An unknown rate is written as ? and stays so in the words.
        QTest::newRow("free flow, its rate unknown") << "free_flow"
                                                     << "? drops/min, ordered " + noVolume << "フリーフロー"
                                                     << "? 滴/分　指示 80.0 ml/h　許容 ±40 % 5分";
        QTest::newRow("free flow ended") << "free_flow_end"
                                         << ""
                                         << "フリーフロー 終了"
                                         << "";
        QTest::newRow("the volume reached") << "volume_reached"
                                            << "100.0 ml run in"
                                            << "予定量に到達"
                                            << "投与 100.0 ml";
        QTest::newRow("the volume reached, ended") << "volume_reached_end"
                                                   << "100.0 ml run in"
                                                   << "予定量に到達 終了"
                                                   << "投与 100.0 ml";
        QTest::newRow("an order's detail of another shape") << "order"
                                                            << "x"
                                                            << "点滴オーダー"
                                                            << "x";
        QTest::newRow("a kind without words") << "something_new"
                                              << "x"
                                              << "something_new"
                                              << "x";
    }

    void theLogShowsItsRecordsInWords()
    {
        // Runs once for each row added above. DetailInWords takes the kind too, since the shape of
        // a detail depends on it: JSON for an event, seconds for a pause.
        QFETCH(QString, kind);
        QFETCH(QString, detail);
        QFETCH(QString, kindShown);
        QFETCH(QString, detailShown);
        QCOMPARE(KindInWords(kind), kindShown);
        QCOMPARE(DetailInWords(kind, detail), detailShown);
    }
};

// The trend window and the log view are widgets and need the QApplication that QTEST_MAIN sets up;
// the guiless variant would not do.
QTEST_MAIN(StationViewsTest)
#include "StationViewsTest.moc"
