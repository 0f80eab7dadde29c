#include "backends/mqtt/MqttSession.h"

#include "res/Texts.h"

#include <mosquitto.h>

#include <QMetaObject>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

namespace nimbrel::mqtt {

namespace {
constexpr int kLoopTimeoutMs = 100; // how soon a stop is seen; sends wake the loop at once
// The broker's answer to CONNECT; the library's keepalive usually ends a
// silent handshake sooner, this bounds the rest.
constexpr int kConnackTimeoutMs = 8000;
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

double UnitRandom() { return QRandomGenerator::global()->generateDouble(); }
} // namespace

MqttSession::MqttSession(MqttOptions options, MqttClient* owner)
    : m_options(std::move(options)), m_owner(owner), m_pacing(&UnitRandom)
{}

MqttSession::~MqttSession()
{
    if (m_mosq)
        mosquitto_destroy(m_mosq);
}

QString MqttSession::Where() const
{
    if (m_options.broker.addresses.isEmpty())
        return {};
    const BrokerAddress& a = m_options.broker.addresses.at(m_addressIndex.load());
    return (a.host.contains(u':') ? QStringLiteral("[%1]:%2") : QStringLiteral("%1:%2")).arg(a.host).arg(a.port);
}

template <typename F>
void MqttSession::Post(F&& call)
{
    std::lock_guard lock(m_ownerMutex);
    if (MqttClient* owner = m_owner)
        QMetaObject::invokeMethod(
            owner, [owner, call = std::forward<F>(call)] { call(*owner); }, Qt::QueuedConnection);
}

void MqttSession::Notify(const QString& line)
{
    Post([line](MqttClient& c) { emit c.notice(line); });
}

void MqttSession::Detach()
{
    std::lock_guard lock(m_ownerMutex);
    m_owner = nullptr;
}

bool MqttSession::Launch(QString* problem)
{
    InitLibraryOnce();
    const BrokerSettings& b = m_options.broker;
    if (m_launched || b.addresses.isEmpty()) {
        *problem = text::WardClientUnusable().arg(ErrorText(MOSQ_ERR_INVAL));
        return false;
    }
    m_mosq = mosquitto_new(m_options.clientId.constData(), !m_options.persistentSession, this);
    if (!m_mosq) {
        *problem = text::WardClientUnusable().arg(ErrorText(MOSQ_ERR_NOMEM));
        return false;
    }
    mosquitto_threaded_set(m_mosq, true);
    mosquitto_int_option(m_mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    // An alarm is one small packet: it leaves at once rather than waiting for
    // the acknowledgement of the one before (Nagle's algorithm).
    mosquitto_int_option(m_mosq, MOSQ_OPT_TCP_NODELAY, 1);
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
            *problem = text::WardTlsUnusable().arg(b.caFile, ErrorText(rc));
            return false;
        }
    }
    if (m_options.will) {
        const MqttMessage& w = *m_options.will;
        mosquitto_will_set(m_mosq, w.topic.constData(), static_cast<int>(w.payload.size()), w.payload.constData(),
                           w.qos, w.retain);
    }
    mosquitto_connect_callback_set(m_mosq, &MqttSession::OnConnect);
    mosquitto_disconnect_callback_set(m_mosq, &MqttSession::OnDisconnect);
    mosquitto_publish_callback_set(m_mosq, &MqttSession::OnPublish);
    mosquitto_message_callback_set(m_mosq, &MqttSession::OnMessage);
    mosquitto_log_callback_set(m_mosq, &MqttSession::OnLog);

    // Detached from the start: the close waits for it on a condition with a
    // deadline, never by joining.
    std::thread([self = shared_from_this()] { self->Run(); }).detach();
    m_launched = true;
    return true;
}

bool MqttSession::Publish(const MqttMessage& message)
{
    if (!m_mosq || !m_connected.load())
        return false;
    const int rc =
        mosquitto_publish(m_mosq, nullptr, message.topic.constData(), static_cast<int>(message.payload.size()),
                          message.payload.constData(), message.qos, message.retain);
    // A QoS 1 message the library took is in its queue even when the socket
    // just went: it goes out again after the reconnect.
    return rc == MOSQ_ERR_SUCCESS || (rc == MOSQ_ERR_NO_CONN && message.qos > 0);
}

void MqttSession::SetMessageSink(MqttClient::MessageSink sink)
{
    if (!m_launched)
        m_sink = std::move(sink);
}

void MqttSession::Subscribe(const QByteArray& filter, int qos)
{
    // Under the same lock as the network thread's subscribing on connect: a
    // filter is either in the list it subscribes, or subscribed here.
    std::lock_guard lock(m_mutex);
    m_subscriptions.emplace_back(filter, qos);
    if (m_subscribed)
        mosquitto_subscribe(m_mosq, nullptr, filter.constData(), qos);
}

bool MqttSession::StopAndWait(const std::optional<MqttMessage>& farewell, int waitMs, Clock::time_point deadline)
{
    std::unique_lock lock(m_mutex);
    if (!m_launched)
        return true;
    if (!m_stopping) {
        m_stopping = true;
        m_farewell = farewell;
        m_farewellWaitMs = waitMs;
    }
    m_wake.notify_all();
    const bool ended = m_ended.wait_until(lock, deadline, [this] { return m_finished; });
    m_connected = false;
    return ended;
}

bool MqttSession::Stopping()
{
    std::lock_guard lock(m_mutex);
    return m_stopping;
}

void MqttSession::Finish()
{
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    m_ended.notify_all();
}

bool MqttSession::WaitPause(int ms)
{
    std::unique_lock lock(m_mutex);
    return !m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stopping; });
}

LinkFailure MqttSession::Failure(int rc, int osError, bool handshaking)
{
    LinkFailure f;
    f.rc = rc;
    f.osError = osError;
    f.connack = std::max(m_connackRc, 0);
    f.handshaking = handshaking;
    f.tls = m_options.broker.UsesTls();
    std::lock_guard lock(m_tlsErrorMutex);
    f.tlsError = m_tlsError;
    return f;
}

void MqttSession::Run()
{
    bool afterLoss = false; // the loss was said; the failures of its outage are not, unless lasting
    while (!Stopping()) {
        std::optional<LinkFailure> failure = ConnectOnce();
        if (Stopping())
            break;
        if (!failure) {
            m_pacing.Reset();
            m_reported.clear();
            failure = RunConnection();
            if (Stopping())
                break;
            afterLoss = true;
            Report(*failure, true);
        } else {
            Report(*failure, afterLoss);
        }
        const bool lasting = IsLasting(Diagnose(*failure).problem);
        // A failed connect or a lost link moves on to the next node; one
        // address is simply tried again.
        m_addressIndex = (m_addressIndex.load() + 1) % static_cast<int>(m_options.broker.addresses.size());
        if (!WaitPause(m_pacing.NextPauseMs(lasting)))
            break;
    }
    SayGoodbye();
    Finish();
}

void MqttSession::Report(const LinkFailure& failure, bool afterLoss)
{
    const LinkDiagnosis d = Diagnose(failure);
    Post([cause = d.problem](MqttClient& c) { emit c.problem(cause); });
    const bool loss = !failure.handshaking;
    if (loss) {
        Notify(text::WardLost().arg(Where(), d.words));
        return;
    }
    const bool lasting = IsLasting(d.problem);
    if ((afterLoss && !lasting) || !m_reported.insert(d.problem).second)
        return; // one line for each cause of a run of failures
    if (lasting)
        Notify(text::WardRefusedLasting().arg(Where(), d.words).arg(ReconnectPacing::kLastingMs / 1000));
    else if (failure.connack > 0)
        Notify(text::WardRefused().arg(Where(), d.words));
    else
        Notify(text::WardNotReached().arg(Where(), d.words));
}

std::optional<LinkFailure> MqttSession::ConnectOnce()
{
    const BrokerAddress& address = m_options.broker.addresses.at(m_addressIndex.load());
    const QByteArray host = address.host.toUtf8();
    m_connackRc = -1;
    {
        std::lock_guard lock(m_tlsErrorMutex);
        m_tlsError.clear();
    }
    // Always a full connect: the address may differ from the last attempt's.
    // The library keeps the session's unacknowledged messages across it. The
    // name look-up in it is synchronous: a close does not wait for it.
    errno = 0;
    int rc = mosquitto_connect_async(m_mosq, host.constData(), address.port, m_options.keepaliveS);
    int osError = errno;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kConnackTimeoutMs);
    while (rc == MOSQ_ERR_SUCCESS && m_connackRc < 0) {
        if (Stopping())
            return Failure(MOSQ_ERR_NO_CONN, 0, true);
        if (Clock::now() > deadline) {
            rc = MOSQ_ERR_TIMEOUT;
            break;
        }
        errno = 0;
        rc = mosquitto_loop(m_mosq, kLoopTimeoutMs, 1);
        osError = errno;
    }
    if (m_connackRc == 0)
        return std::nullopt;
    LinkFailure failure = Failure(rc, osError, true);
    mosquitto_disconnect(m_mosq);
    return failure;
}

LinkFailure MqttSession::RunConnection()
{
    int rc = MOSQ_ERR_SUCCESS;
    int osError = 0;
    while (!Stopping()) {
        errno = 0;
        rc = mosquitto_loop(m_mosq, kLoopTimeoutMs, 1);
        osError = errno;
        if (rc != MOSQ_ERR_SUCCESS)
            break;
    }
    {
        std::lock_guard lock(m_mutex);
        m_subscribed = false;
    }
    if (rc != MOSQ_ERR_SUCCESS && m_connected.exchange(false))
        Post([](MqttClient& c) { emit c.disconnected(); });
    return Failure(rc, osError, false);
}

void MqttSession::SayGoodbye()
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

void MqttSession::OnConnect(mosquitto* mosq, void* self, int rc)
{
    auto* session = static_cast<MqttSession*>(self);
    session->m_connackRc = rc;
    if (rc != 0)
        return;
    {
        std::lock_guard lock(session->m_mutex);
        for (const auto& [filter, qos] : session->m_subscriptions)
            mosquitto_subscribe(mosq, nullptr, filter.constData(), qos);
        session->m_subscribed = true;
    }
    session->m_connected = true;
    session->Notify(text::WardConnected().arg(session->Where()));
    session->Post([](MqttClient& c) { emit c.connected(); });
}

void MqttSession::OnDisconnect(mosquitto*, void* self, int)
{
    auto* session = static_cast<MqttSession*>(self);
    if (session->m_connected.exchange(false))
        session->Post([](MqttClient& c) { emit c.disconnected(); });
}

void MqttSession::OnPublish(mosquitto*, void* self, int mid)
{
    auto* session = static_cast<MqttSession*>(self);
    if (mid == session->m_farewellMid)
        session->m_farewellAcked = true;
}

void MqttSession::OnMessage(mosquitto*, void* self, const mosquitto_message* message)
{
    auto* session = static_cast<MqttSession*>(self);
    QByteArray topic(message->topic);
    QByteArray payload(static_cast<const char*>(message->payload), message->payloadlen);
    const bool retained = message->retain;
    {
        // The library sends a QoS 1 message's acknowledgement after this
        // callback returns (its packet is queued and written by the next
        // loop): what the sink keeps here is kept before the broker lets go.
        std::lock_guard lock(session->m_ownerMutex);
        if (session->m_owner && session->m_sink)
            session->m_sink(topic, payload, retained);
    }
    session->Post([topic = std::move(topic), payload = std::move(payload), retained](MqttClient& c) {
        emit c.messageReceived(topic, payload, retained);
    });
}

void MqttSession::OnLog(mosquitto*, void* self, int level, const char* line)
{
    // The library names a TLS failure only in its log ("OpenSSL Error[0]: ...").
    if (level != MOSQ_LOG_ERR || !line || !std::strstr(line, "SSL"))
        return;
    auto* session = static_cast<MqttSession*>(self);
    std::lock_guard lock(session->m_tlsErrorMutex);
    session->m_tlsError = QString::fromUtf8(line).trimmed();
}

} // namespace nimbrel::mqtt
