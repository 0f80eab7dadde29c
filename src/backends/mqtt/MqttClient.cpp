#include "backends/mqtt/MqttClient.h"

#include "res/Texts.h"

#include <mosquitto.h>

#include <QMetaObject>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace nimbrel::mqtt {

namespace {
constexpr int kLoopTimeoutMs = 100; // how soon a stop is seen; sends wake the loop at once
constexpr int kFirstBackoffMs = 1000;
constexpr int kMaxBackoffMs = 30000;
constexpr int kConnackTimeoutMs = 10000;
constexpr int kGoodbyeFlushMs = 300;

void InitLibraryOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

// A key file that asks for a passphrase is refused instead of prompting on a terminal.
int NoPassphrase(char*, int, int, void*) { return 0; }

QString ErrorText(int rc)
{
    if (rc == MOSQ_ERR_ERRNO)
        return QString::fromLocal8Bit(std::strerror(errno));
    return QString::fromUtf8(mosquitto_strerror(rc));
}

const char* OrNull(const QByteArray& bytes) { return bytes.isEmpty() ? nullptr : bytes.constData(); }

using Clock = std::chrono::steady_clock;
} // namespace

MqttClient::MqttClient(MqttOptions options, QObject* parent) : QObject(parent), m_options(std::move(options)) {}

MqttClient::~MqttClient()
{
    Stop();
    if (m_mosq)
        mosquitto_destroy(m_mosq);
}

const BrokerAddress& MqttClient::Current() const { return m_options.broker.addresses.at(m_addressIndex); }

QString MqttClient::Where() const
{
    const BrokerAddress& a = Current();
    return (a.host.contains(u':') ? QStringLiteral("[%1]:%2") : QStringLiteral("%1:%2")).arg(a.host).arg(a.port);
}

void MqttClient::Notify(const QString& line)
{
    QMetaObject::invokeMethod(this, [this, line] { emit notice(line); }, Qt::QueuedConnection);
}

bool MqttClient::Start()
{
    InitLibraryOnce();
    const BrokerSettings& b = m_options.broker;
    if (b.addresses.isEmpty()) {
        emit notice(text::WardClientUnusable().arg(ErrorText(MOSQ_ERR_INVAL)));
        return false;
    }
    m_mosq = mosquitto_new(m_options.clientId.constData(), !m_options.persistentSession, this);
    if (!m_mosq) {
        emit notice(text::WardClientUnusable().arg(ErrorText(MOSQ_ERR_NOMEM)));
        return false;
    }
    mosquitto_threaded_set(m_mosq, true);
    mosquitto_int_option(m_mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    if (!b.username.isEmpty()) {
        const QByteArray user = b.username.toUtf8();
        const QByteArray password = b.password.toUtf8();
        mosquitto_username_pw_set(m_mosq, user.constData(), OrNull(password));
    }
    if (b.UsesTls()) {
        const QByteArray ca = b.caFile.toLocal8Bit();
        const QByteArray cert = b.certFile.toLocal8Bit();
        const QByteArray key = b.keyFile.toLocal8Bit();
        const int rc = mosquitto_tls_set(m_mosq, ca.constData(), nullptr, OrNull(cert), OrNull(key), &NoPassphrase);
        if (rc != MOSQ_ERR_SUCCESS) {
            emit notice(text::WardTlsUnusable().arg(b.caFile, ErrorText(rc)));
            return false;
        }
    }
    if (m_options.will) {
        const MqttMessage& w = *m_options.will;
        mosquitto_will_set(m_mosq, w.topic.constData(), static_cast<int>(w.payload.size()), w.payload.constData(), w.qos,
                           w.retain);
    }
    mosquitto_connect_callback_set(m_mosq, &MqttClient::OnConnect);
    mosquitto_disconnect_callback_set(m_mosq, &MqttClient::OnDisconnect);
    mosquitto_publish_callback_set(m_mosq, &MqttClient::OnPublish);
    mosquitto_message_callback_set(m_mosq, &MqttClient::OnMessage);

    m_thread = std::thread([this] { Run(); });
    return true;
}

bool MqttClient::Publish(const MqttMessage& message)
{
    if (!m_mosq || !m_connected.load())
        return false;
    const int rc = mosquitto_publish(m_mosq, nullptr, message.topic.constData(), static_cast<int>(message.payload.size()),
                                     message.payload.constData(), message.qos, message.retain);
    // A QoS 1 message the library took is in its queue even when the socket
    // just went: it goes out again after the reconnect.
    return rc == MOSQ_ERR_SUCCESS || (rc == MOSQ_ERR_NO_CONN && message.qos > 0);
}

void MqttClient::Subscribe(const QByteArray& filter, int qos)
{
    {
        std::lock_guard lock(m_mutex);
        m_subscriptions.emplace_back(filter, qos);
    }
    if (m_mosq && m_connected.load())
        mosquitto_subscribe(m_mosq, nullptr, filter.constData(), qos);
}

void MqttClient::Stop(const std::optional<MqttMessage>& farewell, int waitMs)
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_farewell = farewell;
        m_farewellWaitMs = waitMs;
    }
    m_wake.notify_all();
    m_thread.join();
    m_connected = false;
}

bool MqttClient::WaitBackoff(int ms)
{
    std::unique_lock lock(m_mutex);
    return !m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stopping; });
}

void MqttClient::Run()
{
    int backoffMs = kFirstBackoffMs;
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                break;
        }
        if (ConnectOnce()) {
            backoffMs = kFirstBackoffMs;
            RunConnection();
        }
        // A failed connect or a lost link moves on to the next node; one
        // address is simply tried again.
        m_addressIndex = (m_addressIndex + 1) % static_cast<int>(m_options.broker.addresses.size());
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                break;
        }
        if (!WaitBackoff(backoffMs))
            break;
        backoffMs = std::min(backoffMs * 2, kMaxBackoffMs);
    }
    SayGoodbye();
}

// True once the broker accepted; false after a notice (the first of a run of failures only).
bool MqttClient::ConnectOnce()
{
    const QByteArray host = Current().host.toUtf8();
    m_connackRc = -1;
    // Always a full connect: the address may differ from the last attempt's.
    // The library keeps the session's unacknowledged messages across it.
    int rc = mosquitto_connect_async(m_mosq, host.constData(), Current().port, m_options.keepaliveS);
    const auto deadline = Clock::now() + std::chrono::milliseconds(kConnackTimeoutMs);
    while (rc == MOSQ_ERR_SUCCESS && m_connackRc < 0) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                return false;
        }
        if (Clock::now() > deadline) {
            rc = MOSQ_ERR_TIMEOUT;
            break;
        }
        rc = mosquitto_loop(m_mosq, kLoopTimeoutMs, 1);
    }
    if (m_connackRc == 0) {
        m_troubleReported = false;
        return true;
    }
    if (!m_troubleReported) {
        m_troubleReported = true;
        if (m_connackRc > 0)
            Notify(text::WardRefused().arg(Where(), QString::fromUtf8(mosquitto_connack_string(m_connackRc))));
        else
            Notify(text::WardNotReached().arg(Where(), ErrorText(rc)));
    }
    mosquitto_disconnect(m_mosq);
    return false;
}

void MqttClient::RunConnection()
{
    int rc = MOSQ_ERR_SUCCESS;
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                return;
        }
        rc = mosquitto_loop(m_mosq, kLoopTimeoutMs, 1);
        if (rc != MOSQ_ERR_SUCCESS)
            break;
    }
    if (m_connected.exchange(false))
        QMetaObject::invokeMethod(this, [this] { emit disconnected(); }, Qt::QueuedConnection);
    m_troubleReported = true;
    Notify(text::WardLost().arg(Where(), ErrorText(rc)));
}

void MqttClient::SayGoodbye()
{
    std::optional<MqttMessage> farewell;
    int waitMs = 0;
    {
        std::lock_guard lock(m_mutex);
        farewell = m_farewell;
        waitMs = m_farewellWaitMs;
    }
    if (!m_connected.load())
        return;
    if (farewell) {
        m_farewellAcked = false;
        int mid = -1;
        if (mosquitto_publish(m_mosq, &mid, farewell->topic.constData(), static_cast<int>(farewell->payload.size()),
                              farewell->payload.constData(), farewell->qos, farewell->retain) == MOSQ_ERR_SUCCESS) {
            m_farewellMid = mid;
            const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
            while (!m_farewellAcked && Clock::now() < deadline)
                if (mosquitto_loop(m_mosq, kLoopTimeoutMs, 1) != MOSQ_ERR_SUCCESS)
                    break;
        }
    }
    mosquitto_disconnect(m_mosq);
    const auto deadline = Clock::now() + std::chrono::milliseconds(kGoodbyeFlushMs);
    while (Clock::now() < deadline && mosquitto_loop(m_mosq, kLoopTimeoutMs, 1) == MOSQ_ERR_SUCCESS) {
    }
    m_connected = false;
}

void MqttClient::OnConnect(mosquitto* mosq, void* self, int rc)
{
    auto* client = static_cast<MqttClient*>(self);
    client->m_connackRc = rc;
    if (rc != 0)
        return;
    std::vector<std::pair<QByteArray, int>> subscriptions;
    {
        std::lock_guard lock(client->m_mutex);
        subscriptions = client->m_subscriptions;
    }
    for (const auto& [filter, qos] : subscriptions)
        mosquitto_subscribe(mosq, nullptr, filter.constData(), qos);
    client->m_connected = true;
    client->Notify(text::WardConnected().arg(client->Where()));
    QMetaObject::invokeMethod(client, [client] { emit client->connected(); }, Qt::QueuedConnection);
}

void MqttClient::OnDisconnect(mosquitto*, void* self, int)
{
    auto* client = static_cast<MqttClient*>(self);
    if (client->m_connected.exchange(false))
        QMetaObject::invokeMethod(client, [client] { emit client->disconnected(); }, Qt::QueuedConnection);
}

void MqttClient::OnPublish(mosquitto*, void* self, int mid)
{
    auto* client = static_cast<MqttClient*>(self);
    if (mid == client->m_farewellMid)
        client->m_farewellAcked = true;
}

void MqttClient::OnMessage(mosquitto*, void* self, const mosquitto_message* message)
{
    auto* client = static_cast<MqttClient*>(self);
    QByteArray topic(message->topic);
    QByteArray payload(static_cast<const char*>(message->payload), message->payloadlen);
    const bool retained = message->retain;
    QMetaObject::invokeMethod(
        client, [client, topic, payload, retained] { emit client->messageReceived(topic, payload, retained); },
        Qt::QueuedConnection);
}

} // namespace nimbrel::mqtt
