// A station away while its ward goes on: build/nimbrel-station as a real
// process, closed while a ward's beds publish through a real Mosquitto broker,
// then started again. What the broker queued in the station's session must
// hold every event of the absence. The beds are played by one client of ours
// publishing what 40 bedsides would, through the protocol's encoder, so a
// ward's minutes take a fraction of a second. Real time, every wait bounded.
#include "StationProgram.h"
#include "backends/mqtt/MqttClient.h"
#include "protocol/Encoder.h"
#include "support/TestBroker.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

using namespace nimbrel;
using namespace nimbrel::testing;

namespace {

const QString kWard = QStringLiteral("w1");
const QByteArray kDoneTopic = "load/done";

QString BedName(int i) { return QStringLiteral("b%1").arg(i + 1, 2, 10, QLatin1Char('0')); }

mqtt::MqttMessage Message(const QString& bed, const char* kind, const QByteArray& payload, bool retained)
{
    return {protocol::BedTopic(kWard, bed, kind), payload, 1, retained};
}

// An event as the station keeps it: which bed, its number and kind, and the bed's time.
struct SentEvent {
    QString bed;
    qint64 seq = 0;
    QString kind;
    qint64 ts = 0;
    bool operator==(const SentEvent&) const = default;
};
QString Describe(const SentEvent& e) { return QStringLiteral("%1 #%2 %3").arg(e.bed).arg(e.seq).arg(e.kind); }

// What the beds publish while the station is away, in the order they publish it.
struct WardLoad {
    std::vector<mqtt::MqttMessage> messages;
    std::vector<SentEvent> events;
    int states = 0;

    void Event(const QString& bed, std::int64_t session, std::int64_t seq, std::int64_t ts, const char* kind,
               const QJsonObject& fields)
    {
        messages.push_back(
            Message(bed, protocol::kEvent, protocol::EventMessage(session, seq, ts, kind, fields), false));
        events.push_back({bed, seq, QString::fromLatin1(kind), ts});
    }
};

// `beds` beds, each with its birth, then `rounds` heartbeats 5 s apart of
// every bed's state; bed i raises an alarm in round i + 5 that it clears in
// the next, for the first `alarmBeds` beds. The ward's time ends now, so every
// bed's time lies in the past when the station hears it.
WardLoad BusyWard(int beds, int rounds, int alarmBeds)
{
    WardLoad load;
    const std::int64_t start = QDateTime::currentMSecsSinceEpoch() - std::int64_t{rounds} * 5000;
    const std::int64_t session = start - 1000;
    for (int b = 0; b < beds; ++b)
        load.messages.push_back(Message(BedName(b), protocol::kStatus, protocol::StatusOnline(session, start), true));
    std::vector<std::int64_t> eventSeq(static_cast<std::size_t>(beds), 0);
    for (int r = 0; r < rounds; ++r) {
        const std::int64_t ts = start + std::int64_t{r} * 5000;
        for (int b = 0; b < beds; ++b) {
            const bool alarm = b < alarmBeds && r == b + 6;
            load.messages.push_back(Message(BedName(b), protocol::kState,
                                            protocol::StateMessage(session, r + 1, ts, MonitoringPicture(alarm)),
                                            true));
            ++load.states;
        }
        for (int b = 0; b < alarmBeds; ++b) {
            auto& seq = eventSeq[static_cast<std::size_t>(b)];
            if (r == b + 5)
                load.Event(BedName(b), session, ++seq, ts + 1000, protocol::event::kAlarmRaised,
                           protocol::AlarmRaisedFields(MonitoringPicture(true)));
            if (r == b + 6)
                load.Event(BedName(b), session, ++seq, ts + 1000, protocol::event::kAlarmCleared,
                           protocol::AlarmClearedFields(MonitoringPicture(false), protocol::Cause::ValueReturned));
        }
    }
    return load;
}

// `beds` beds raising and clearing alarms, `perBed` events each, nothing else.
WardLoad AlarmingWard(int beds, int perBed)
{
    WardLoad load;
    const std::int64_t start = QDateTime::currentMSecsSinceEpoch() - std::int64_t{perBed} * 1000;
    for (int n = 0; n < perBed; ++n)
        for (int b = 0; b < beds; ++b) {
            const bool raised = n % 2 == 0;
            load.Event(BedName(b), start - 1000, n + 1, start + std::int64_t{n} * 1000,
                       raised ? protocol::event::kAlarmRaised : protocol::event::kAlarmCleared,
                       raised ? protocol::AlarmRaisedFields(MonitoringPicture(true))
                              : protocol::AlarmClearedFields(MonitoringPicture(false), protocol::Cause::ValueReturned));
        }
    return load;
}

// Publishes everything through one client; returns once the broker has taken
// it all: it handles one client's messages in order, so a message sent last
// that a subscriber receives comes after every one before it was routed.
void PublishAll(const TestBroker& broker, const WardLoad& load)
{
    TestSubscriber done(broker, QString::fromLatin1(kDoneTopic));
    QString error;
    QVERIFY2(done.Start(&error), qPrintable(error));
    mqtt::MqttOptions options;
    options.broker.addresses = {{QStringLiteral("127.0.0.1"), broker.Port()}};
    options.clientId = "ward-load";
    options.persistentSession = false;
    mqtt::MqttClient client(options);
    QVERIFY(client.Start());
    QVERIFY(QTest::qWaitFor([&] { return client.IsConnected(); }, kBoundMs));
    for (const mqtt::MqttMessage& m : load.messages)
        QVERIFY(client.Publish(m));
    QVERIFY(client.Publish({kDoneTopic, "1", 1, false}));
    QVERIFY2(done.WaitFor([](const QList<ReceivedMessage>& m) { return !m.isEmpty(); }, kBoundMs),
             "the broker never took the whole load");
    client.Stop();
}

// The lines of the shipped docs/mosquitto.conf that size a session's queue.
QByteArray ShippedQueueLimits()
{
    QFile conf(QStringLiteral(NIMBREL_SOURCE_DIR "/docs/mosquitto.conf"));
    if (!conf.open(QIODevice::ReadOnly))
        qFatal("docs/mosquitto.conf cannot be read");
    static const QList<QByteArray> kKeys = {"max_queued_messages", "max_queued_bytes", "queue_qos0_messages",
                                            "upgrade_outgoing_qos", "persistent_client_expiration"};
    QByteArray lines;
    for (const QByteArray& line : conf.readAll().split('\n'))
        if (kKeys.contains(line.trimmed().split(' ').value(0)))
            lines += line.trimmed() + '\n';
    return lines;
}

QByteArray StationConf(const TestBroker& broker)
{
    return QStringLiteral("[station]\nbroker = 127.0.0.1\nport = %1\nward = %2\n")
        .arg(broker.Port())
        .arg(kWard)
        .toUtf8();
}

// The events the station's history holds, in the order it wrote them, each
// with the time it was recorded at: the bed's own for an event held in a queue.
std::vector<SentEvent> StoredEvents(const QString& stationDir)
{
    std::vector<SentEvent> stored;
    ReadHistory(stationDir, [&](QSqlQuery& q) {
        QVERIFY(q.exec("SELECT bed, detail, ms FROM records WHERE kind IN ('event', 'event_late') ORDER BY id"));
        while (q.next()) {
            const QJsonObject o = QJsonDocument::fromJson(q.value(1).toString().toUtf8()).object();
            stored.push_back({q.value(0).toString(), o.value("seq").toInteger(), o.value("kind").toString(),
                              q.value(2).toLongLong()});
        }
    });
    return stored;
}

} // namespace

class StationQueueTest : public QObject {
    Q_OBJECT

    // The station makes its session and leaves; the ward publishes `load`; the
    // station comes back and takes what was queued for it, then closes.
    static void AwayWhile(TestBroker& broker, const QString& stationDir, const WardLoad& load, int beds)
    {
        QString error;
        QVERIFY2(broker.Start(&error), qPrintable(error));
        auto station = StartStation(NIMBREL_STATION, stationDir, StationConf(broker));
        QVERIFY2(station->WaitFor("station: record link_back") >= 0, station->Stderr().constData());
        QVERIFY(station->Terminate());
        PublishAll(broker, load);
        if (QTest::currentTestFailed())
            return;
        station = StartStation(NIMBREL_STATION, stationDir, StationConf(broker));
        QVERIFY2(station->WaitFor("station: record link_back") >= 0, station->Stderr().constData());
        // What the broker kept comes within moments; the bound is for a loaded machine.
        station->WaitFor("station: record event", static_cast<int>(load.events.size()), 20000);
        QVERIFY2(station->WaitFor(("station: bed " + BedName(beds - 1)).toUtf8()) >= 0,
                 "the beds never came back to the station");
        QVERIFY(station->Terminate());
    }

    static void CompareEvents(const std::vector<SentEvent>& stored, const std::vector<SentEvent>& sent)
    {
        QStringList missing;
        for (const SentEvent& e : sent)
            if (std::find(stored.begin(), stored.end(), e) == stored.end())
                missing << Describe(e);
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("%1 of %2 events missing: %3")
                                                   .arg(missing.size())
                                                   .arg(sent.size())
                                                   .arg(missing.mid(0, 10).join(", "))));
        QCOMPARE(stored.size(), sent.size());
    }

private slots:
    // Mosquitto's own queue of 1,000 messages a session, as a ward's broker
    // has it without our configuration: a ward's heartbeats must not fill it.
    void aWardsStatesLeaveRoomForItsEvents()
    {
        QTemporaryDir dir;
        TestBroker broker(dir.filePath("broker"));
        QDir().mkpath(broker.Folder());
        const WardLoad load = BusyWard(40, 40, 30);
        QCOMPARE(load.states, 1600);
        QCOMPARE(load.events.size(), std::size_t{60});
        AwayWhile(broker, dir.filePath("station"), load, 40);
        if (!QTest::currentTestFailed())
            CompareEvents(StoredEvents(dir.filePath("station")), load.events);
    }

    // The queue limits docs/mosquitto.conf ships: more events than
    // Mosquitto's own limit, all kept for the absent station.
    void theShippedQueueHoldsAnAbsencesEvents()
    {
        QTemporaryDir dir;
        TestBroker broker(dir.filePath("broker"));
        QDir().mkpath(broker.Folder());
        const QByteArray limits = ShippedQueueLimits();
        QVERIFY2(limits.contains("max_queued_messages"), limits.constData());
        broker.AddConfig(limits);
        const WardLoad load = AlarmingWard(12, 100);
        AwayWhile(broker, dir.filePath("station"), load, 12);
        if (!QTest::currentTestFailed())
            CompareEvents(StoredEvents(dir.filePath("station")), load.events);
    }
};

QTEST_GUILESS_MAIN(StationQueueTest)
#include "StationQueueTest.moc"
