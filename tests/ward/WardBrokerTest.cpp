// The bedside with its ward link against a real broker: the real panel on
// real timers, the link as the program starts it from ward.conf, and an
// independent subscriber (mosquitto_sub) logged in as the station. Real time,
// each wait bounded.
#include "WardFixture.h"
#include "support/PanelFixture.h"
#include "ward/WardLink.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace nimbrel;
using namespace nimbrel::testing;

namespace {
QJsonObject Json(const ReceivedMessage& m) { return QJsonDocument::fromJson(m.payload).object(); }

QStringList EventKinds(const QList<ReceivedMessage>& all)
{
    QStringList kinds;
    for (const ReceivedMessage& m : Kind(all, "event"))
        kinds << Json(m).value("kind").toString();
    return kinds;
}

// port, level, mode, method, manual level, delta, delay, direction, LED, drops per ml: a surface, alarm at once above
// 640
const std::initializer_list<std::int32_t> kSurfaceNoDelay{0, 640, 0, 0, 640, 50, 0, 0, 1, 15};

// The panel as the program builds it, on Qt's timers, with the scripted board.
struct Bedside {
    Bedside()
    {
        f.WriteSettings(SettingsBytes(kSurfaceNoDelay));
        PanelServices services;
        services.sound = &f.Sound();
        f.panel = std::make_unique<CnimbrelView>(services);
    }
    void Sample(int value)
    {
        ScriptedBoard::Instance().ReportSensor(0, value);
        f.panel->DeliverBoardEvents();
    }
    PanelFixture f;
};

struct Ward {
    Ward()
    {
        SetUpWardBroker(broker);
        QString error;
        if (!broker.Start(&error))
            qFatal("%s", qPrintable(error));
    }
    // The link of `bed` as the program starts it, from a ward.conf for `bed` logging in as `user`.
    std::unique_ptr<ward::WardLink> Link(Bedside& bed, const QString& bedName, const QString& user)
    {
        qputenv("NIMBREL_WARD_CONF", WriteWardConf(dir.path(), broker, bedName, user).toLocal8Bit());
        return ward::WardLink::Start(*bed.f.panel);
    }
    QTemporaryDir dir;
    TestBroker broker{dir.path()};
};
} // namespace

class WardBrokerTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { qunsetenv("NIMBREL_WARD_CONF"); }

    void alarmRaisedAndClearedReachTheStation()
    {
        Ward ward;
        QString error;
        TestSubscriber station(ward.broker, "nimbrel/v1/4west/#", StationLogin());
        QVERIFY2(station.Start(&error), qPrintable(error));
        Bedside bed;
        auto link = ward.Link(bed, "12", "12");
        QVERIFY(link);
        QVERIFY(station.WaitFor([](const auto& all) { return !Kind(all, "state").isEmpty(); }, kWardWaitMs));
        const QJsonObject birth = Json(Kind(station.Messages(), "status").first());
        QCOMPARE(birth["online"].toBool(), true);
        QCOMPARE(station.Messages().first().topic, QStringLiteral("nimbrel/v1/4west/bed/12/status"));

        bed.f.panel->OnMonitor();
        bed.Sample(700);
        QVERIFY(QTest::qWaitFor([&] { return bed.f.panel->m_bAlarmOn == 1; }, kWardWaitMs));
        QVERIFY(station.WaitFor([](const auto& all) { return EventKinds(all).contains("alarm_raised"); }, kWardWaitMs));
        QVERIFY(station.WaitFor(
            [](const auto& all) {
                const auto states = Kind(all, "state");
                return Json(states.last())["alarm"].toBool();
            },
            kWardWaitMs));
        bed.Sample(600);
        bed.f.panel->OnMonitor();
        QVERIFY(station.WaitFor([](const auto& all) { return EventKinds(all).contains("monitoring_stopped"); },
                                kWardWaitMs));
        QVERIFY(station.WaitFor(
            [](const auto& all) {
                const QJsonObject last = Json(Kind(all, "state").last());
                return last["state"] == "idle" && !last["alarm"].toBool();
            },
            kWardWaitMs));

        const QList<ReceivedMessage> events = Kind(station.Messages(), "event");
        QCOMPARE(EventKinds(events),
                 (QStringList{"monitoring_started", "alarm_raised", "alarm_cleared", "monitoring_stopped"}));
        for (int i = 0; i < events.size(); ++i)
            QCOMPARE(Json(events[i])["seq"].toInt(), i + 1);
        QCOMPARE(Json(events[1])["value"].toInt(), 700);
        QCOMPARE(Json(events[2])["cause"].toString(), "value_returned");

        link.reset(); // the program's close
        QVERIFY(station.WaitFor(
            [](const auto& all) { return Json(Kind(all, "status").last())["reason"] == "shutdown"; }, kWardWaitMs));
        QCOMPARE(Json(Kind(station.Messages(), "status").last())["session"], birth["session"]);
    }

    void noEventLostAcrossABrokerRestart()
    {
        Ward ward;
        ward.broker.KeepSessions(); // the station's session outlives the restart, as a ward's broker's would
        ward.broker.Stop();
        QString error;
        QVERIFY2(ward.broker.Start(&error), qPrintable(error));
        TestSubscriber station(ward.broker, "nimbrel/v1/4west/bed/12/#",
                               StationLogin() + QStringList{"-c", "-i", "station-test"});
        QVERIFY2(station.Start(&error), qPrintable(error));
        Bedside bed;
        auto link = ward.Link(bed, "12", "12");
        QVERIFY(link);
        QVERIFY(station.WaitFor([](const auto& all) { return !Kind(all, "state").isEmpty(); }, kWardWaitMs));
        bed.f.panel->OnMonitor(); // just before the broker goes: perhaps sent, perhaps not acknowledged
        ward.broker.Stop();
        for (int round = 0; round < 3; ++round) { // while it is away
            bed.Sample(700);
            QVERIFY(QTest::qWaitFor([&] { return bed.f.panel->m_bAlarmOn == 1; }, kWardWaitMs));
            bed.Sample(600);
        }
        bed.f.panel->OnMonitor();
        QTest::qWait(300);
        QVERIFY2(ward.broker.Start(&error), qPrintable(error));

        const QStringList expected{"monitoring_started", "alarm_raised", "alarm_cleared", "alarm_raised",
                                   "alarm_cleared",      "alarm_raised", "alarm_cleared", "monitoring_stopped"};
        const bool all = station.WaitFor(
            [&](const auto& msgs) {
                QStringList kinds;
                QSet<int> seen;
                for (const ReceivedMessage& m :
                     Kind(msgs, "event")) // a resent message may come twice: one per seq counts
                    if (!seen.contains(Json(m)["seq"].toInt())) {
                        seen.insert(Json(m)["seq"].toInt());
                        kinds << Json(m)["kind"].toString();
                    }
                return kinds == expected;
            },
            3 * kWardWaitMs);
        QVERIFY2(all, qPrintable(EventKinds(station.Messages()).join(' ')));
    }

    void reportsOverTlsWithItsCertificate()
    {
        QTemporaryDir dir;
        TestBroker broker(dir.path());
        QString error, bedCert, bedKey, stationCert, stationKey;
        QVERIFY2(broker.EnableTls(&error), qPrintable(error));
        broker.UseCertificateIdentity(); // the certificate's CN is the user the ACL knows
        SetUpWardBroker(broker);
        QVERIFY2(broker.MakeClientCert(BedLogin("12"), &bedCert, &bedKey, &error), qPrintable(error));
        QVERIFY2(broker.MakeClientCert(kStationUser, &stationCert, &stationKey, &error), qPrintable(error));
        QVERIFY2(broker.Start(&error), qPrintable(error));
        TestSubscriber station(broker, "nimbrel/v1/4west/#",
                               {"--cafile", broker.CaFile(), "--cert", stationCert, "--key", stationKey});
        QVERIFY2(station.Start(&error), qPrintable(error));

        // File names relative to ward.conf's folder, the broker's port given: TLS because of ca.
        const QString conf = dir.filePath("ward.conf");
        QFile f(conf);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[ward]\nbroker = 127.0.0.1\nport = %1\nward = 4west\nbed = 12\n"
                               "ca = ca.crt\ncert = client-nimbrel-4west-12.crt\nkey = client-nimbrel-4west-12.key\n")
                    .arg(broker.Port())
                    .toUtf8());
        f.close();
        qputenv("NIMBREL_WARD_CONF", conf.toLocal8Bit());
        Bedside bed;
        auto link = ward::WardLink::Start(*bed.f.panel);
        QVERIFY(link);
        bed.f.panel->OnMonitor();
        QVERIFY(station.WaitFor([](const auto& all) { return EventKinds(all).contains("monitoring_started"); },
                                kWardWaitMs));
    }

    void aBedCannotPublishAsAnother()
    {
        Ward ward;
        QString error;
        TestSubscriber station(ward.broker, "nimbrel/v1/4west/#", StationLogin());
        QVERIFY2(station.Start(&error), qPrintable(error));
        // Bed 13's configuration with bed 12's login: the broker's ACL lets 12 write under bed 12 alone.
        Bedside impostor;
        auto link = ward.Link(impostor, "13", "12");
        QVERIFY(link);
        impostor.f.panel->OnMonitor();
        impostor.Sample(700);

        QVERIFY(QTest::qWaitFor([&] { return impostor.f.panel->m_bAlarmOn == 1; }, kWardWaitMs));
        QTest::qWait(1000); // what the impostor sent has reached the broker by now

        // Bed 12 itself may: its message, sent after all of the impostor's, arrives and nothing else did.
        QVERIFY(RunTool("mosquitto_pub",
                        {"-h", "127.0.0.1", "-p", QString::number(ward.broker.Port()), "-u", BedLogin("12"), "-P",
                         "pw-12", "-t", "nimbrel/v1/4west/bed/12/event", "-m", "{}", "-q", "1"},
                        &error));
        QVERIFY(station.WaitFor([](const auto& all) { return !all.isEmpty(); }, kWardWaitMs));
        QCOMPARE(station.Messages().size(), 1);
        QCOMPARE(station.Messages().first().topic, QStringLiteral("nimbrel/v1/4west/bed/12/event"));
    }
};

QTEST_MAIN(WardBrokerTest)
#include "WardBrokerTest.moc"
