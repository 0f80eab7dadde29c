// An event the station acknowledged to the broker is in its history after a
// kill -9. A publisher sends one bed's events at 2,000 a second (QoS 1); the
// station is killed mid-burst and started again; the broker keeps the
// station's session and sends again what the station had not acknowledged.
// Then every event sent is in the history, once: the ones the killed station
// had acknowledged, the ones it had committed but not yet acknowledged (sent
// again, a repeat), and the rest.
#include "StationProgram.h"
#include "backends/mqtt/MqttClient.h"
#include "protocol/Encoder.h"
#include "protocol/WardProtocol.h"
#include "support/TestBroker.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <set>

using namespace nimbrel;
using namespace nimbrel::testing;

namespace {

const QString kWard = QStringLiteral("ack");
constexpr int kEvents = 6000;
constexpr int kPerTick = 20; // every 10 ms: 2,000 a second

QByteArray Conf(const TestBroker& broker)
{
    return QStringLiteral("[station]\nbroker = 127.0.0.1\nport = %1\nward = %2\n")
        .arg(broker.Port())
        .arg(kWard)
        .toUtf8();
}

// The numbers of the events the history holds, and how many rows they took.
std::set<qint64> StoredSeqs(const QString& stationDir, int* rows)
{
    std::set<qint64> seqs;
    *rows = 0;
    ReadHistory(stationDir, [&](QSqlQuery& q) {
        QVERIFY(q.exec("SELECT json_extract(detail, '$.seq') FROM records WHERE kind IN ('event', 'event_late')"));
        while (q.next()) {
            seqs.insert(q.value(0).toLongLong());
            ++*rows;
        }
    });
    return seqs;
}

} // namespace

class StationAckTest : public QObject {
    Q_OBJECT
private slots:
    void everyAcknowledgedEventSurvivesAKill9()
    {
        QTemporaryDir dir;
        QDir().mkpath(dir.filePath("broker"));
        TestBroker broker(dir.filePath("broker"));
        broker.AddConfig("max_queued_messages 50000\nmax_queued_bytes 20000000\n");
        QString error;
        QVERIFY2(broker.Start(&error), qPrintable(error));
        const QString stationDir = dir.filePath("station");
        auto station = StartStation(NIMBREL_STATION, stationDir, Conf(broker));
        QVERIFY2(station->WaitFor("connected to") >= 0, station->Stderr().constData());

        mqtt::MqttOptions options;
        options.broker.addresses = {mqtt::BrokerAddress{QStringLiteral("127.0.0.1"), broker.Port()}};
        options.clientId = "ack-test-bed";
        mqtt::MqttClient bed(options);
        QVERIFY(bed.Start());
        QVERIFY(QTest::qWaitFor([&] { return bed.IsConnected(); }, kBoundMs));

        const QByteArray topic = protocol::BedTopic(kWard, QStringLiteral("b1"), "event");
        const QJsonObject fields = protocol::MonitoringStartedFields(protocol::BedsidePicture{});
        QElapsedTimer clock;
        clock.start();
        for (int seq = 1; seq <= kEvents; ++seq) {
            const QByteArray payload = protocol::EventMessage(1, seq, QDateTime::currentMSecsSinceEpoch(),
                                                              protocol::event::kMonitoringStarted, fields);
            QVERIFY(bed.Publish({topic, payload, 1, false}));
            if (seq % kPerTick == 0) {
                const qint64 due = seq / kPerTick * 10;
                while (clock.elapsed() < due)
                    QTest::qWait(1);
            }
            if (seq == kEvents / 2) {
                // Mid-burst: what it acknowledged until now must be on disk.
                station->Signal(SIGKILL);
                station.reset();
                station = StartStation(NIMBREL_STATION, stationDir, Conf(broker));
            }
        }
        const double perSecond = kEvents * 1000.0 / static_cast<double>(std::max<qint64>(1, clock.elapsed()));
        QVERIFY2(station->WaitFor("connected to") >= 0, station->Stderr().constData());

        int rows = 0;
        std::set<qint64> seqs;
        const bool all = QTest::qWaitFor(
            [&] {
                seqs = StoredSeqs(stationDir, &rows);
                return seqs.size() >= static_cast<std::size_t>(kEvents);
            },
            60000);
        if (!all)
            qInfo("not every event came within the bound");
        qInfo("%.0f events/s sent; %zu of %d in the history, in %d rows", perSecond, seqs.size(), kEvents, rows);
        for (qint64 seq = 1; seq <= kEvents; ++seq)
            QVERIFY2(seqs.count(seq), qPrintable(QStringLiteral("event %1 is missing").arg(seq)));
        QCOMPARE(rows, kEvents); // none twice
        bed.Stop();
        QVERIFY(station->Terminate());
    }
};

QTEST_GUILESS_MAIN(StationAckTest)
#include "StationAckTest.moc"
