// A station on a central broker that a ward's broker is bridged to, as a
// site with several wards has it: two real Mosquitto brokers, the ward's
// bridging its beds' topics under a prefix with the bridge's notifications
// on, two real bedsides on the ward's broker, build/nimbrel-station on the
// central one. The ward's broker is killed: the station must say once that
// the ward is cut off, and not lose each bed on its own when the beds' own
// wills cannot reach it. Real time; every wait bounded.
#include "StationProgram.h"
#include "support/TestBroker.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

using namespace nimbrel::testing;

namespace {

const QString kWard = QStringLiteral("w1");
const QString kNotification = QStringLiteral("site/w1/bridge");

// The ward's bridge to the central broker, as docs/mosquitto.conf shows it.
QByteArray Bridge(const TestBroker& central)
{
    return QStringLiteral("connection ward-w1\naddress 127.0.0.1:%1\ntopic nimbrel/v1/# out 1 \"\" site/w1/\n"
                          "cleansession false\nnotifications true\nnotification_topic %2\nrestart_timeout 1 2\n")
        .arg(central.Port())
        .arg(kNotification)
        .toUtf8();
}

} // namespace

class StationBridgeTest : public QObject {
    Q_OBJECT
private slots:
    void aWardCutOffIsOneAlarmNotEachBedLost()
    {
        QTemporaryDir dir;
        TestBroker central(dir.filePath("central"));
        TestBroker ward(dir.filePath("ward"));
        QDir().mkpath(central.Folder());
        QDir().mkpath(ward.Folder());
        QString error;
        QVERIFY2(central.Start(&error), qPrintable(error));
        ward.AddConfig(Bridge(central));
        QVERIFY2(ward.Start(&error), qPrintable(error));

        const QString stationDir = dir.filePath("station");
        auto station = StartStation(NIMBREL_STATION, stationDir,
                                    QStringLiteral("[station]\nbroker = 127.0.0.1\nport = %1\nward = %2\n"
                                                   "prefix = site/w1/\nbridge = %3\n")
                                        .arg(central.Port())
                                        .arg(kWard, kNotification)
                                        .toUtf8());
        QVERIFY2(station->WaitFor("station: record link_back") >= 0, station->Stderr().constData());

        std::vector<std::unique_ptr<Program>> beds;
        for (const char* bed : {"b1", "b2"})
            beds.push_back(StartBedside(NIMBREL_PROGRAM, dir.filePath(bed),
                                        QStringLiteral("[ward]\nbroker = 127.0.0.1\nport = %1\nward = %2\nbed = %3\n")
                                            .arg(ward.Port())
                                            .arg(kWard, QLatin1String(bed))
                                            .toUtf8(),
                                        "500 sensor 0 300\n"));
        for (const char* bed : {"b1", "b2"})
            QVERIFY2(station->WaitFor(QByteArray("station: bed ") + bed) >= 0, station->Stderr().constData());

        // The ward's broker dies: its bridge's will, "0", comes from the central broker at once.
        ward.Kill9();
        const qint64 cutMs = station->WaitFor(("station: record bridge_down - " + kNotification).toUtf8(), 1, 5000);
        QVERIFY2(cutMs >= 0, station->Stderr().constData());
        qInfo("the ward's broker killed: the station said the ward cut off after %lld ms",
              static_cast<long long>(cutMs));
        QVERIFY(station->WaitFor("station: sound medium") >= 0);
        // Three heartbeats and more pass: no bed is lost on its own.
        QTest::qWait(18000);
        QVERIFY2(!station->Stderr().contains("station: record lost"), station->Stderr().constData());

        // The ward's broker back: the bridge says "1", the beds are heard again.
        QVERIFY2(ward.Start(&error), qPrintable(error));
        const qint64 backMs = station->WaitFor("station: record bridge_up", 1, kBoundMs);
        QVERIFY2(backMs >= 0, station->Stderr().constData());
        qInfo("the ward's broker restarted: its bridge back at the station after %lld ms",
              static_cast<long long>(backMs));
        QVERIFY(station->Terminate());

        // The history holds the one alarm of the ward and its end, committed at once.
        ReadHistory(stationDir, [](QSqlQuery& q) {
            QVERIFY(q.exec("SELECT kind, detail FROM records WHERE kind LIKE 'bridge%' OR kind = 'lost' ORDER BY id"));
            QStringList kinds;
            while (q.next())
                kinds << q.value(0).toString() + ' ' + q.value(1).toString();
            QCOMPARE(kinds, (QStringList{"bridge_down " + kNotification, "bridge_up " + kNotification}));
        });
    }
};

QTEST_GUILESS_MAIN(StationBridgeTest)
#include "StationBridgeTest.moc"
