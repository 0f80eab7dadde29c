// The ward on a clustered broker: two aedes nodes sharing one Redis
// (TestCluster), a real bedside given both nodes' addresses, another given
// node A alone, and build/nimbrel-station on node B. What a bed says on one
// node reaches the station on the other: its retained picture, its will,
// the events queued while the station was away; and when node A dies, the
// bed moves to node B within its backoff and its buffered events arrive
// there in order. Each event is in the station's history once. Real time;
// every wait bounded.
#include "StationProgram.h"
#include "support/TestCluster.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <iterator>
#include <memory>

using namespace nimbrel::testing;

namespace {

const QString kWard = QStringLiteral("w1");

QByteArray BedConf(const QString& addresses, const QString& bed)
{
    return QStringLiteral("[ward]\nbroker = %1\nward = %2\nbed = %3\n").arg(addresses, kWard, bed).toUtf8();
}

// The board unplugged and plugged again every 250 ms from 2 s on: a steady
// stream of events, each numbered, for as long as the test lasts.
QByteArray Unplugging()
{
    QByteArray trace = "500 sensor 0 300\n";
    for (int ms = 2000; ms < 120000; ms += 500)
        trace += QByteArray::number(ms) + " detach\n" + QByteArray::number(ms + 250) + " attach\n";
    return trace;
}

} // namespace

class StationClusterTest : public QObject {
    Q_OBJECT
private slots:
    void aWardAcrossTheNodesOfACluster()
    {
        QTemporaryDir dir;
        TestCluster cluster(dir.path(), 2);
        QString error;
        QVERIFY2(cluster.Start(&error), qPrintable(error));

        // The beds first: the station learns them from what the cluster retained.
        auto moving =
            StartBedside(NIMBREL_PROGRAM, dir.filePath("b1"), BedConf(cluster.Addresses({0, 1}), "b1"), Unplugging());
        auto dying = StartBedside(NIMBREL_PROGRAM, dir.filePath("b2"), BedConf(cluster.Addresses({0}), "b2"),
                                  "500 sensor 0 300\n");
        QVERIFY2(moving->WaitFor("ward link: connected") >= 0, moving->Stderr().constData());
        QVERIFY2(dying->WaitFor("ward link: connected") >= 0, dying->Stderr().constData());

        const QString stationDir = dir.filePath("station");
        const QByteArray stationConf =
            QStringLiteral("[station]\nbroker = %1\nward = %2\n").arg(cluster.Addresses({1}), kWard).toUtf8();
        auto station = StartStation(NIMBREL_STATION, stationDir, stationConf);
        for (const char* bed : {"b1", "b2"})
            QVERIFY2(station->WaitFor(QByteArray("station: bed ") + bed) >= 0, station->Stderr().constData());
        QVERIFY2(station->WaitFor("station: record event b1") >= 0, station->Stderr().constData());

        // A bed on node A killed: its will, published by node A, at the station on node B.
        dying->Signal(SIGKILL);
        const qint64 willMs = station->WaitFor("station: record lost b2 will", 1, 10000);
        QVERIFY2(willMs >= 0, station->Stderr().constData());
        qInfo("a bed on node A killed: its will at the station on node B after %lld ms",
              static_cast<long long>(willMs));

        // The station away for 3 s: the events of that time wait for it in the cluster.
        QVERIFY(station->Terminate());
        QTest::qWait(3000);
        station = StartStation(NIMBREL_STATION, stationDir, stationConf);
        QVERIFY2(station->WaitFor("station: record link_back") >= 0, station->Stderr().constData());
        QVERIFY2(station->WaitFor("station: record event b1") >= 0, station->Stderr().constData());

        // The bed's last event the station had received before node A dies
        // (received_events holds each one before its acknowledgement).
        qint64 beforeMove = 0;
        ReadHistory(stationDir, [&](QSqlQuery& q) {
            QVERIFY(q.exec("SELECT MAX(seq) FROM received_events WHERE bed = 'b1'"));
            QVERIFY(q.next());
            beforeMove = q.value(0).toLongLong();
        });
        QVERIFY(beforeMove > 0);

        // Node A dies: the bed moves to node B within its first backoff (1 s).
        // The cluster sends node A's wills once it knows the node dead, by
        // then the bed speaks on node B: lost meanwhile, found by its next state.
        cluster.KillNode(0);
        QElapsedTimer sinceKill;
        sinceKill.start();
        const qint64 movedMs =
            moving->WaitFor("ward link: connected to 127.0.0.1:" + QByteArray::number(cluster.Port(1)), 1, 5000);
        QVERIFY2(movedMs >= 0, moving->Stderr().constData());
        qInfo("node A killed: the bed on node B after %lld ms", static_cast<long long>(movedMs));
        QVERIFY2(station->WaitFor("station: record lost b1 will", 1, kBoundMs) >= 0, station->Stderr().constData());
        qInfo("node A killed: the bed's will from the cluster after %lld ms",
              static_cast<long long>(sinceKill.elapsed()));
        QVERIFY2(station->WaitFor("station: record found b1", 1, 10000) >= 0, station->Stderr().constData());
        QTest::qWait(1500); // events of the bed on node B
        QVERIFY(station->Terminate());

        // Every event of the bed the station heard, from its first on: none
        // missing, none twice, across the station's absence and the bed's
        // move. In the order the bed numbered them across the move; not
        // across the station's return: aedes hands a returning session its
        // stored queue beside what is published meanwhile, so a live event
        // may come in the middle of the queue (seen: 16 between 5 and 6 of
        // 3..15), as the bed's order is kept by a single Mosquitto.
        ReadHistory(stationDir, [beforeMove](QSqlQuery& q) {
            QVERIFY(
                q.exec("SELECT detail FROM records WHERE kind IN ('event', 'event_late') AND bed = 'b1' ORDER BY id"));
            QList<qint64> seqs;
            while (q.next())
                seqs << QJsonDocument::fromJson(q.value(0).toString().toUtf8()).object().value("seq").toInteger();
            QVERIFY(seqs.size() > 20);
            QList<qint64> sorted = seqs;
            std::sort(sorted.begin(), sorted.end());
            for (qsizetype i = 1; i < sorted.size(); ++i)
                QVERIFY2(sorted[i] == sorted[i - 1] + 1,
                         qPrintable(QStringLiteral("event %1 next to %2").arg(sorted[i]).arg(sorted[i - 1])));
            QList<qint64> moved;
            std::copy_if(seqs.begin(), seqs.end(), std::back_inserter(moved),
                         [&](qint64 s) { return s >= beforeMove; });
            QVERIFY(moved.size() > 4);
            for (qsizetype i = 1; i < moved.size(); ++i)
                QVERIFY2(moved[i] == moved[i - 1] + 1,
                         qPrintable(QStringLiteral("event %1 after %2").arg(moved[i]).arg(moved[i - 1])));
            qInfo("events %lld to %lld of the bed, each once; %lld on in order across the move",
                  static_cast<long long>(sorted.first()), static_cast<long long>(sorted.last()),
                  static_cast<long long>(beforeMove));
        });
    }
};

QTEST_GUILESS_MAIN(StationClusterTest)
#include "StationClusterTest.moc"
