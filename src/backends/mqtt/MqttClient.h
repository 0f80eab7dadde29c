#pragma once
// A client of an MQTT broker (libmosquitto), or of several nodes tried in
// turn, that never makes its caller wait on the network: name look-up,
// connecting, TLS, reconnecting with a capped, jittered pause and every
// socket read and write happen on a network thread of its own (MqttSession).
// What that thread learns (connected, lost and why, a message) reaches the
// object's thread by queued signals. Publish only hands a message to the
// library's queue.
//
// Lifetime: Start() once, then Publish/Subscribe from the object's thread;
// Stop() (or the destructor) ends the link within a bound whatever the
// network does: a thread still stuck in a name look-up is left to end on
// its own and tells nobody anything after that. No secret of the options is
// ever put into a notice.
#include "backends/mqtt/BrokerSettings.h"
#include "backends/mqtt/LinkProblem.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace nimbrel::mqtt {

class MqttSession;

struct MqttMessage {
    QByteArray topic;
    QByteArray payload;
    int qos = 0;
    bool retain = false;
};

struct MqttOptions {
    BrokerSettings broker;
    QByteArray clientId;
    bool persistentSession = true; // MQTT "clean session" off
    int keepaliveS = 5;            // the library takes no less than 5 s
    std::optional<MqttMessage> will;
};

class MqttClient : public QObject {
    Q_OBJECT
public:
    // What Stop may take beyond the farewell's wait: the library's clean
    // disconnect and the network thread's next look at the stop request.
    static constexpr int kStopMarginMs = 700;

    explicit MqttClient(MqttOptions options, QObject* parent = nullptr);
    ~MqttClient() override; // Stop() without a farewell

    // Starts the network thread. False, with a notice, when the library
    // refuses the options (a TLS file it cannot use); nothing runs then.
    bool Start();

    // True when the broker has accepted the connection and it is not known lost.
    bool IsConnected() const;

    // Hands the message to the library. QoS 1 messages handed over are kept by
    // the library until the broker acknowledges them, and sent again after a
    // reconnect. False when not connected: the caller keeps the message.
    bool Publish(const MqttMessage& message);

    // Called on the network thread with every message before the library
    // acknowledges it: a QoS 1 message is acknowledged to the broker only
    // once the sink returned, so what the sink keeps is kept before the broker
    // forgets it. Then the message goes on to messageReceived as any other.
    // Set before Start; never called after Stop. It must not touch the
    // object's thread, and it holds the network thread while it runs.
    using MessageSink = std::function<void(const QByteArray& topic, const QByteArray& payload, bool retained)>;
    void SetMessageSink(MessageSink sink);

    // Subscribes on every connection from now on, the current one included,
    // whether called before or after Start.
    void Subscribe(const QByteArray& filter, int qos);

    // Ends the link: when connected, publishes the farewell and waits up to
    // waitMs for the broker's acknowledgement, then disconnects cleanly (the
    // broker then sends no will). Returns within waitMs + kStopMarginMs
    // (kStopMarginMs without a farewell) whatever the network is doing.
    void Stop(const std::optional<MqttMessage>& farewell = std::nullopt, int waitMs = 1000);

signals:
    void connected();
    void disconnected();
    void notice(const QString& line);
    // Every failed connect and every loss, with its cause (also in the notice).
    void problem(nimbrel::mqtt::LinkProblem cause);
    void messageReceived(const QByteArray& topic, const QByteArray& payload, bool retained);

private:
    std::shared_ptr<MqttSession> m_session;
};

} // namespace nimbrel::mqtt
