/*
 * Builds the gateway's parts, wires them together and takes them down again. Ward messages pass
 * from the broker client to the charting, which hands finished observations to Enqueue; that
 * stores one message per interested endpoint and wakes its sender. The ADT listener feeds the same
 * patient registry the charting reads. Beside this flow, CheckQueues measures the outbox on a
 * timer and publishes its state. The senders and the charting hold references to other parts, so
 * the order in Start and Stop matters.
 */
#include "gateway/GatewayApp.h"

#include "config/StationConfig.h"
#include "platform/QtPanelTimers.h"
#include "protocol/WardProtocol.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace nimbrel::gateway {

namespace {
// Queues are measured every 2 s, but an unchanged alarm state is published again only once 60 s
// have passed.
constexpr int kQueueCheckMs = 2000;
constexpr std::int64_t kQueueRepublishMs = 60000;

std::int64_t NowMs() { return QDateTime::currentMSecsSinceEpoch(); }
} // namespace

// Ward 4west and name gw give nimbrel/v1/4west/gateway/gw/queue. The will and the reports must
// both use this topic, so that each replaces the other as the retained message.
QByteArray GatewayTopic(const QString& ward, const QString& name)
{
    return QStringLiteral("nimbrel/v1/%1/gateway/%2/queue").arg(ward, name).toUtf8();
}

// m_patients reads m_config rather than the parameter, which has been moved from by then. This
// relies on m_config being declared before m_patients in the class.
GatewayApp::GatewayApp(config::GatewayConfig config, QObject* parent)
    : QObject(parent), m_config(std::move(config)), m_patients(m_config.pointOfCare)
{
    connect(&m_queueCheck, &QTimer::timeout, this, &GatewayApp::CheckQueues);
}

GatewayApp::~GatewayApp() { Stop(); }

void GatewayApp::Log(const QString& line)
{
    std::fprintf(stderr, "nimbrel-gateway: %s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

// The outbox comes first because the senders keep a reference to it, and the broker link last,
// when everything its messages reach is in place. A false return leaves the parts already built;
// Stop or the destructor clears them.
bool GatewayApp::Start()
{
    m_outbox = std::make_unique<Outbox>(m_config.queuePath);
    if (!m_outbox->Error().isEmpty()) {
        Log(QStringLiteral("the queue %1 cannot be opened: %2").arg(m_config.queuePath, m_outbox->Error()));
        return false;
    }
    if (!m_config.patientsFile.isEmpty()) {
        const QString problem = m_patients.LoadMapping(m_config.patientsFile);
        if (!problem.isEmpty()) {
            Log(problem);
            return false;
        }
    }
    const SenderTiming timing{m_config.retryS, m_config.retryMaxS, m_config.ackTimeoutS};
    for (const config::GatewayEndpoint& e : m_config.endpoints) {
        auto sender = std::make_unique<EndpointSender>(e, timing, *m_outbox);
        connect(sender.get(), &EndpointSender::logLine, this, &GatewayApp::Log);
        sender->Kick(); // what an earlier run left in the queue
        m_senders.push_back(std::move(sender));
    }
    // Without an ADT address there is no listener, and the registry holds only what the mapping
    // file gave it.
    if (m_config.adtAddress) {
        m_adt = std::make_unique<AdtListener>(m_patients, m_config.adtAllow, m_config.name, NowMs);
        connect(m_adt.get(), &AdtListener::logLine, this, &GatewayApp::Log);
        if (!m_adt->Listen(*m_config.adtAddress, quint16(m_config.adtPort))) {
            Log(QStringLiteral("the ADT listener cannot listen on port %1: %2")
                    .arg(m_config.adtPort)
                    .arg(m_adt->ErrorString()));
            return false;
        }
    }
    // The configuration counts in seconds and the charting in milliseconds: an interval of 60
    // becomes 60000.
    ChartingSettings settings{m_config.facility, m_config.pointOfCare, m_config.chartIntervalS * 1000,
                              m_config.continueS * 1000, m_config.heartbeatS * 1000};
    // The last argument makes this object the charting's sink, so charted messages arrive in
    // Enqueue.
    m_charting =
        std::make_unique<WardCharting>(m_config.ward.ward, settings, m_patients, std::make_unique<QtPanelTimers>(),
                                       std::make_unique<QtPanelTimers>(), NowMs, *this);

    mqtt::MqttOptions options;
    options.broker = m_config.ward.broker;
    // A persistent session belongs to its client id, so the id is built from settings and stays
    // the same across restarts. Two gateways on one ward need different names, or the broker would
    // disconnect one when the other connects.
    options.clientId = QStringLiteral("nimbrel-gateway-%1-%2").arg(m_config.ward.ward, m_config.name).toUtf8();
    options.persistentSession = true;
    options.keepaliveS = protocol::kKeepaliveS;
    // Retained at QoS 1 on the report topic: if the link is lost, the broker replaces the last
    // report with online false, and late subscribers see that too.
    options.will = mqtt::MqttMessage{
        GatewayTopic(m_config.ward.ward, m_config.name),
        QJsonDocument(QJsonObject{{QStringLiteral("schema"), protocol::kSchema}, {QStringLiteral("online"), false}})
            .toJson(QJsonDocument::Compact),
        1, true};
    m_mqtt = std::make_unique<mqtt::MqttClient>(options);
    for (const config::StationSubscription& s : config::StationSubscriptions(m_config.ward))
        m_mqtt->Subscribe(s.filter, s.qos);
    // The handlers are connected before Start, so the first connected signal is not missed.
    connect(m_mqtt.get(), &mqtt::MqttClient::notice, this, &GatewayApp::Log);
    connect(m_mqtt.get(), &mqtt::MqttClient::connected, this, [this] {
        m_charting->Station().OnLinkUp();
        // An empty last report lifts the 60 s limit in CheckQueues, so a fresh report replaces an
        // online false that the will may have left.
        m_lastQueueReport.clear(); // the broker hears the queue again at once
        CheckQueues();
    });
    connect(m_mqtt.get(), &mqtt::MqttClient::disconnected, this, [this] { m_charting->Station().OnLinkDown(); });
    connect(m_mqtt.get(), &mqtt::MqttClient::messageReceived, this,
            [this](const QByteArray& topic, const QByteArray& payload, bool retained) {
                m_charting->Station().OnMessage(QString::fromUtf8(topic), payload, retained);
            });
    if (!m_mqtt->Start())
        return false;
    // Runs whether or not the broker is reachable, so the alarm is still logged while the link is
    // down.
    m_queueCheck.start(kQueueCheckMs);
    Log(QStringLiteral("watching ward %1 for %2 endpoint(s)").arg(m_config.ward.ward).arg(m_senders.size()));
    return true;
}

// Takes the parts down against their dependencies. The client goes first because its handlers use
// m_charting, and the outbox last because the senders refer to it. A second call, such as the
// destructor's after an explicit Stop, finds only empty pointers.
void GatewayApp::Stop()
{
    m_queueCheck.stop();
    if (m_mqtt) {
        m_mqtt->Stop();
        m_mqtt.reset();
    }
    m_adt.reset();
    m_charting.reset();
    m_senders.clear();
    m_outbox.reset();
}

// Calls build once per endpoint that takes the profile, since each header names its own receiver
// and carries its own control id. Any profile other than Pcd01 is checked against the endpoint's
// pcd04 flag.
void GatewayApp::Enqueue(Profile profile, const std::function<QByteArray(const MessageHeader&)>& build)
{
    for (const std::unique_ptr<EndpointSender>& sender : m_senders) {
        const config::GatewayEndpoint& e = sender->Endpoint();
        if (!(profile == Profile::Pcd01 ? e.pcd01 : e.pcd04))
            continue;
        MessageHeader h{
            m_config.name, m_config.facility, e.application, e.facility, m_outbox->NextControlId(m_config.name),
            NowMs()};
        // The finished bytes are stored before the sender is woken, so a repeat sends the same
        // body with the same control id. A failed store is logged and the loop goes on to the
        // other endpoints.
        if (!m_outbox->Store(e.name, h.controlId, h.timeMs, build(h)))
            Log(QStringLiteral("endpoint %1: the queue cannot store a message: %2").arg(e.name, m_outbox->Error()));
        sender->Kick();
    }
}

// Measures every endpoint's queue, logs a change of the alarm and, if the broker is connected and
// a report is due, publishes one.
void GatewayApp::CheckQueues()
{
    const std::int64_t now = NowMs();
    bool alarm = false;
    QJsonArray endpoints;
    for (const std::unique_ptr<EndpointSender>& sender : m_senders) {
        const QString& name = sender->Endpoint().name;
        const std::int64_t queued = m_outbox->Count(name);
        // Whole seconds, rounded down: a message stored 90500 ms ago counts as 90. An empty queue
        // falls back to now and so has age 0.
        const std::int64_t ageS = (now - m_outbox->OldestMs(name).value_or(now)) / 1000;
        // One endpoint over either limit raises the alarm for the whole gateway. The limits are
        // inclusive: with a limit of 100 messages, the hundredth raises it.
        alarm = alarm || queued >= m_config.queueAlarmMessages || ageS >= m_config.queueAlarmAgeS;
        endpoints.append(QJsonObject{{QStringLiteral("name"), name},
                                     {QStringLiteral("queued"), qint64(queued)},
                                     {QStringLiteral("oldest_age_s"), qint64(ageS)}});
    }
    if (alarm != m_queueAlarm)
        Log(alarm ? QStringLiteral("the queue grows: technical alarm raised")
                  : QStringLiteral("the queue is back to normal"));
    // Noted before m_queueAlarm is overwritten, because a change is published without waiting for
    // the 60 s. A change while the link is down reaches the broker through the connected handler,
    // which clears the last report and checks again.
    const bool changed = alarm != m_queueAlarm;
    m_queueAlarm = alarm;
    if (!m_mqtt || !m_mqtt->IsConnected() ||
        (!changed && !m_lastQueueReport.isEmpty() && now - m_lastQueuePublishMs < kQueueRepublishMs))
        return;
    const QByteArray report = QJsonDocument(QJsonObject{{QStringLiteral("schema"), protocol::kSchema},
                                                        {QStringLiteral("ts"), qint64(now)},
                                                        {QStringLiteral("online"), true},
                                                        {QStringLiteral("alarm"), alarm},
                                                        {QStringLiteral("endpoints"), endpoints}})
                                  .toJson(QJsonDocument::Compact);
    if (m_mqtt->Publish(mqtt::MqttMessage{GatewayTopic(m_config.ward.ward, m_config.name), report, 1, true})) {
        m_lastQueueReport = report;
        m_lastQueuePublishMs = now;
    }
}

} // namespace nimbrel::gateway
