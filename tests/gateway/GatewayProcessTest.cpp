// The gateway as a process, between a real broker and an HL7 receiver nobody
// here wrote (Debian's python3-hl7): a scripted infusion charted minute by
// minute (the minute shortened to a second), an alarm raised and cleared, an
// AE answer, the receiver away and back, the ADT feed moving a patient; and
// every message received read again by a second HL7 library (npm's simple-hl7).
#include "backends/mqtt/MqttClient.h"
#include "protocol/Encoder.h"
#include "support/TestBroker.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <set>

using namespace nimbrel;
using nimbrel::testing::TestBroker;

namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");
const QString kPeers = QStringLiteral(NIMBREL_GATEWAY_TESTS);

struct Received {
    QString type;
    QString controlId;
    QString ack;
    QString raw;
    // The message's segments, each split into its fields (an MSH's too, so
    // its field n is at n - 1).
    QList<QStringList> Segments() const
    {
        QList<QStringList> out;
        for (const QString& line : raw.split(QRegularExpression(QStringLiteral("[\r\n]")), Qt::SkipEmptyParts))
            out.append(line.split(u'|'));
        return out;
    }
    // Field n of the first segment named, components joined as sent.
    QString Field(const QString& segment, int n) const
    {
        for (QStringList f : Segments()) {
            if (f.front() != segment)
                continue;
            if (segment == u"MSH")
                f.insert(1, QStringLiteral("|"));
            return n < f.size() ? f[n] : QString();
        }
        return {};
    }
    // Field n of the first OBX whose field `at` matches.
    template <typename Match>
    QString ObxWhere(int at, Match match, int n) const
    {
        for (const QStringList& f : Segments())
            if (f.front() == u"OBX" && match(f.value(at)))
                return f.value(n);
        return {};
    }
    QString Obx(const char* term, int n) const
    {
        return ObxWhere(
            3, [&](const QString& id) { return id.contains(QLatin1String(term)); }, n);
    }
    // The OBX whose OBX-4 (its place in the device's tree) is subId.
    QString ObxAt(const QString& subId, int n) const
    {
        return ObxWhere(
            4, [&](const QString& at) { return at == subId; }, n);
    }
    int ObxCount() const
    {
        const QList<QStringList> all = Segments();
        return int(std::count_if(all.begin(), all.end(), [](const QStringList& f) { return f.front() == u"OBX"; }));
    }
    QString Bed() const { return Field(QStringLiteral("PV1"), 3).section(u'^', 2, 2); }
    QString PatientId() const { return Field(QStringLiteral("PID"), 3).section(u'^', 0, 0); }
    int Number() const { return controlId.section(u'-', -1).toInt(); }
};

QList<Received> ReadLog(const QString& path)
{
    QList<Received> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (!o.isEmpty())
            out.append(Received{o[QStringLiteral("type")].toString(), o[QStringLiteral("control_id")].toString(),
                                o[QStringLiteral("ack")].toString(), o[QStringLiteral("raw")].toString()});
    }
    return out;
}

// Each message of the log as a second HL7 library (simple-hl7, in node) reads
// it, in the log's order; empty with the reason when it refused one.
QList<QJsonObject> ReadAgainInNode(const QString& log, QString* error)
{
    QProcess node;
    node.start(QStringLiteral("node"), {kPeers + QStringLiteral("/hl7-check/check.js"), log});
    if (!node.waitForFinished(30000) || node.exitStatus() != QProcess::NormalExit || node.exitCode() != 0) {
        *error = QStringLiteral("node: %1 %2").arg(node.errorString(), QString::fromUtf8(node.readAllStandardError()));
        return {};
    }
    QList<QJsonObject> out;
    for (const QByteArray& line : node.readAllStandardOutput().split('\n'))
        if (!line.trimmed().isEmpty())
            out.append(QJsonDocument::fromJson(line).object());
    return out;
}

int FreePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

class Receiver {
public:
    Receiver(QString log) : m_log(std::move(log)) {}
    ~Receiver() { Stop(); }
    bool Start(int port, int aeFirst = 0)
    {
        QStringList args{kPeers + QStringLiteral("/hl7_receiver.py"), QString::number(port), m_log};
        if (aeFirst > 0)
            args << QStringLiteral("--ae") << QString::number(aeFirst);
        m_process.start(kPython, args);
        if (!m_process.waitForStarted(5000) || !m_process.waitForReadyRead(10000))
            return false;
        m_port = m_process.readLine().trimmed().toInt();
        return m_port > 0;
    }
    void Stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(m_process.processId()), SIGTERM);
        m_process.waitForFinished(5000);
    }
    int Port() const { return m_port; }

private:
    QString m_log;
    QProcess m_process;
    int m_port = 0;
};

// The beds of the ward, published as bedsides do.
class Beds {
public:
    explicit Beds(int brokerPort)
    {
        mqtt::MqttOptions o;
        o.broker.addresses = {{QStringLiteral("127.0.0.1"), brokerPort}};
        o.clientId = "gateway-test-beds";
        m_client = std::make_unique<mqtt::MqttClient>(o);
    }
    bool Start()
    {
        QSignalSpy up(m_client.get(), &mqtt::MqttClient::connected);
        return m_client->Start() && up.wait(10000);
    }
    void Online(const QString& bed) { Publish(bed, protocol::kStatus, protocol::StatusOnline(m_session, Now()), true); }
    void State(const QString& bed, protocol::Phase phase, int flow, bool alarm = false)
    {
        protocol::BedsidePicture p;
        p.mode = protocol::Mode::Drip;
        p.state = phase;
        p.flowMlH = flow;
        p.alarm = alarm;
        p.level = 500;
        p.value = alarm ? 700 : 100;
        p.dropsPerMl = 20;
        p.attached = true;
        p.soundReady = true;
        Publish(bed, protocol::kState, protocol::StateMessage(m_session, ++m_seq[bed], Now(), p), true);
    }

private:
    static std::int64_t Now() { return QDateTime::currentMSecsSinceEpoch(); }
    void Publish(const QString& bed, const char* kind, const QByteArray& payload, bool retain)
    {
        QVERIFY(m_client->Publish({protocol::BedTopic(QStringLiteral("4west"), bed, kind), payload, 1, retain}));
    }
    std::unique_ptr<mqtt::MqttClient> m_client;
    std::int64_t m_session = QDateTime::currentMSecsSinceEpoch();
    std::map<QString, std::int64_t> m_seq;
};

QString SendAdt(int port, const QStringList& args)
{
    QProcess p;
    p.start(kPython, QStringList{kPeers + QStringLiteral("/adt_sender.py"), QString::number(port)} + args);
    p.waitForFinished(15000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed() + QString::fromUtf8(p.readAllStandardError());
}

} // namespace

class GatewayProcessTest : public QObject {
    Q_OBJECT
private slots:
    void chartsAlarmsQueuesAndFollowsTheFeed()
    {
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("broker"))));
        TestBroker broker(dir.filePath(QStringLiteral("broker")));
        QString error;
        QVERIFY2(broker.Start(&error), qPrintable(error));
        const QString log = dir.filePath(QStringLiteral("received.jsonl"));
        Receiver receiver(log);
        QVERIFY(receiver.Start(0, 1)); // the first message is answered AE
        const int adtPort = FreePort();

        const QString conf = dir.filePath(QStringLiteral("gateway.conf"));
        QFile f(conf);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[gateway]\nbroker = 127.0.0.1\nport = %1\nward = 4west\nname = NIMBREL-4WEST\n"
                               "facility = NORTH\npoint_of_care = 4WEST\nadt = 127.0.0.1:%2\nadt_allow = 127.0.0.1\n"
                               "chart_interval_s = 1\ncontinue_s = 30\nheartbeat_s = 3\nretry_s = 1\nretry_max_s = 1\n"
                               "ack_timeout_s = 2\n\n[endpoint.hospital]\nhost = 127.0.0.1\nport = %3\n"
                               "send = pcd-01, pcd-04\napplication = EMR\nfacility = HOSP\n")
                    .arg(broker.Port())
                    .arg(adtPort)
                    .arg(receiver.Port())
                    .toUtf8());
        f.close();

        QProcess gateway;
        QByteArray gatewayLog;
        connect(&gateway, &QProcess::readyReadStandardError, [&] { gatewayLog += gateway.readAllStandardError(); });
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("NIMBREL_GATEWAY_CONF"), conf);
        gateway.setProcessEnvironment(env);
        gateway.start(QStringLiteral(NIMBREL_GATEWAY), {});
        QVERIFY(gateway.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(gatewayLog.contains("watching ward 4west"), 10000);

        Beds beds(broker.Port());
        QVERIFY(beds.Start());
        for (const QString& bed : {QStringLiteral("12"), QStringLiteral("14")}) {
            beds.Online(bed);
            beds.State(bed, protocol::Phase::Idle, 0);
        }
        QCOMPARE(SendAdt(adtPort, {QStringLiteral("A01"), QStringLiteral("P1"), QStringLiteral("12")}),
                 QStringLiteral("AA"));

        // Ten "minutes" of infusion at bed 12, its rate rising; bed 14 beside it.
        // The alarm rises in the third and ends in the sixth; after the fifth the
        // patient moves to bed 14; in the eighth the receiver goes away for three.
        std::set<QString> rates;
        for (int minute = 1; minute <= 10; ++minute) {
            const int flow = 60 + 6 * minute;
            rates.insert(QString::number(flow));
            beds.State(QStringLiteral("12"), protocol::Phase::Monitoring, flow, minute >= 3 && minute < 6);
            beds.State(QStringLiteral("14"), protocol::Phase::Monitoring, 30);
            if (minute == 5)
                QCOMPARE(SendAdt(adtPort, {QStringLiteral("A02"), QStringLiteral("P1"), QStringLiteral("14"),
                                           QStringLiteral("12")}),
                         QStringLiteral("AA"));
            if (minute == 8)
                receiver.Stop();
            QTest::qWait(1000);
        }
        beds.State(QStringLiteral("12"), protocol::Phase::Idle, 0);
        beds.State(QStringLiteral("14"), protocol::Phase::Idle, 0);
        QVERIFY(receiver.Start(receiver.Port()));
        // Everything queued arrives: the last message made (bed 14's stop) is accepted.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QList<Received> all = ReadLog(log);
                return !all.isEmpty() && std::any_of(all.begin(), all.end(), [](const Received& r) {
                    return r.Bed() == u"14" && r.type.startsWith(u"ORU^R01") &&
                           r.Obx("MDC_FLOW_FLUID_PUMP", 5).isEmpty() && r.ack == u"AA";
                });
            }(),
            20000);
        ::kill(pid_t(gateway.processId()), SIGTERM);
        QVERIFY(gateway.waitForFinished(10000));

        const QList<Received> all = ReadLog(log);
        qInfo("received %lld messages, the last control id %s", qlonglong(all.size()),
              qPrintable(all.back().controlId));
        // An AE answer: logged and the same message sent again, then accepted.
        QCOMPARE(all.front().ack, QStringLiteral("AE"));
        QVERIFY2(gatewayLog.contains(("AE for " + all.front().controlId).toUtf8()), gatewayLog.constData());
        QCOMPARE(all[1].controlId, all.front().controlId);
        QCOMPARE(all[1].ack, QStringLiteral("AA"));

        // In order, none lost: the control ids, counted by the gateway, arrive
        // one after the other, each accepted; a repeat only after a lost answer.
        int last = 0;
        std::set<QString> accepted;
        for (const Received& r : all) {
            QVERIFY2(r.Number() == last || r.Number() == last + 1, qPrintable(r.controlId));
            last = r.Number();
            if (r.ack == u"AA")
                accepted.insert(r.controlId);
        }
        QCOMPARE(int(accepted.size()), last);

        // The infusion: one PCD-01 a second while monitoring, each rate one the bed published.
        QList<Received> charted; // each once, as accepted
        for (const Received& r : all)
            if (r.type == u"ORU^R01^ORU_R01" && r.Bed() == u"12" && !r.Obx("MDC_FLOW_FLUID_PUMP", 5).isEmpty() &&
                r.ack == u"AA")
                charted.append(r);
        QVERIFY2(charted.size() >= 9, qPrintable(QString::number(charted.size())));
        QString previous;
        for (const Received& r : charted) {
            const QString rate = r.Obx("MDC_FLOW_FLUID_PUMP", 5);
            QVERIFY2(rates.count(rate), qPrintable(rate));
            QVERIFY(rate.toInt() >= previous.toInt());
            previous = rate;
            QCOMPARE(r.Obx("MDC_FLOW_FLUID_PUMP", 6), QStringLiteral("265266^MDC_DIM_MILLI_L_PER_HR^MDC"));
            QCOMPARE(r.Field(QStringLiteral("MSH"), 21),
                     QStringLiteral("IHE_PCD_001^IHE PCD^1.3.6.1.4.1.19376.1.6.1.1.1^ISO"));
        }

        // The alarm: a start and an end, one alert id.
        QStringList phases;
        std::set<QString> alertIds;
        for (const Received& r : all) {
            if (!r.type.startsWith(u"ORU^R40") || r.Bed() != u"12" || r.ack != u"AA")
                continue;
            phases << r.Obx("MDC_ATTR_EVENT_PHASE", 5);
            alertIds.insert(r.Field(QStringLiteral("OBR"), 3));
            QCOMPARE(r.Obx("MDC_ATTR_ALARM_PRIORITY", 5), QStringLiteral("PH"));
            QCOMPARE(r.Obx("MDC_ATTR_ALERT_TYPE", 5), QStringLiteral("SP"));
        }
        phases.removeDuplicates();
        QCOMPARE(phases, (QStringList{QStringLiteral("start"), QStringLiteral("end")}));
        QCOMPARE(int(alertIds.size()), 1);

        // The feed: bed 12 carried P1 until the transfer, bed 14 after it, and no
        // message of bed 12 carries P1 once bed 14 does.
        const auto firstAt = [&](const QString& bed) {
            for (qsizetype i = 0; i < all.size(); ++i)
                if (all[i].type.startsWith(u"ORU^R01") && all[i].Bed() == bed && all[i].PatientId() == u"P1")
                    return i;
            return qsizetype(-1);
        };
        const qsizetype at12 = firstAt(QStringLiteral("12"));
        const qsizetype at14 = firstAt(QStringLiteral("14"));
        QVERIFY(at12 >= 0);
        QVERIFY(at14 > at12);
        for (qsizetype i = at14; i < all.size(); ++i)
            if (all[i].Bed() == u"12")
                QVERIFY(all[i].PatientId().isEmpty());

        // Every message reads the same in a second HL7 library: its type, its
        // control id and each observation, in place and value.
        QString nodeError;
        const QList<QJsonObject> again = ReadAgainInNode(log, &nodeError);
        QVERIFY2(nodeError.isEmpty(), qPrintable(nodeError));
        QCOMPARE(again.size(), all.size());
        for (qsizetype i = 0; i < all.size(); ++i) {
            const Received& r = all[i];
            QCOMPARE(again[i][QStringLiteral("type")].toString(), r.type);
            QCOMPARE(again[i][QStringLiteral("control_id")].toString(), r.controlId);
            const QJsonArray obx = again[i][QStringLiteral("obx")].toArray();
            QCOMPARE(int(obx.size()), r.ObxCount());
            for (const auto& o : obx) {
                const QString subId = o[QStringLiteral("sub_id")].toString();
                QVERIFY2(!subId.isEmpty(), qPrintable(r.controlId));
                QCOMPARE(o[QStringLiteral("term")].toString(), r.ObxAt(subId, 3).section(u'^', 1, 1));
                QCOMPARE(o[QStringLiteral("value")].toString(), r.ObxAt(subId, 5));
            }
        }

        // A heartbeat came: no priority, the ward as its place.
        QVERIFY(std::any_of(all.begin(), all.end(), [](const Received& r) {
            return r.type.startsWith(u"ORU^R40") && r.Obx("MDC_ATTR_ALARM_PRIORITY", 5) == u"PN";
        }));
    }
};

QTEST_GUILESS_MAIN(GatewayProcessTest)
#include "GatewayProcessTest.moc"
