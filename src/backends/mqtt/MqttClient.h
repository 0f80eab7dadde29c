#pragma once
// A client of an MQTT broker (libmosquitto), or of several nodes tried in
// turn, that never makes its caller wait on the network: connecting, name look-up, TLS, reconnecting with backoff and
// every socket read and write happen on a network thread of its own. What that
// thread learns (connected, lost, a message) reaches the object's thread by
// queued signals. Publish only hands a message to the library's queue.
//
// Lifetime: Start() once, then Publish/Subscribe from the object's thread;
// Stop() (or the destructor) ends the thread. No secret of the options is
// ever put into a notice.
#include "backends/mqtt/BrokerSettings.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

struct mosquitto;
struct mosquitto_message;

namespace nimbrel::mqtt {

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
    int keepaliveS = 5;
    std::optional<MqttMessage> will;
};

class MqttClient : public QObject {
    Q_OBJECT
public:
    explicit MqttClient(MqttOptions options, QObject* parent = nullptr);
    ~MqttClient() override; // Stop() without a farewell

    // Starts the network thread. False, with a notice, when the library
    // refuses the options (a TLS file it cannot use); nothing runs then.
    bool Start();

    // True when the broker has accepted the connection and it is not known lost.
    bool IsConnected() const { return m_connected.load(); }

    // Hands the message to the library. QoS 1 messages handed over are kept by
    // the library until the broker acknowledges them, and sent again after a
    // reconnect. False when not connected: the caller keeps the message.
    bool Publish(const MqttMessage& message);

    // Subscribes now when connected and again after every reconnect.
    void Subscribe(const QByteArray& filter, int qos);

    // Ends the link: when connected, publishes the farewell and waits up to
    // waitMs for the broker's acknowledgement, then disconnects cleanly (the
    // broker then sends no will). Blocks only for that wait, and at worst for a
    // name look-up under way.
    void Stop(const std::optional<MqttMessage>& farewell = std::nullopt, int waitMs = 1000);

signals:
    void connected();
    void disconnected();
    void notice(const QString& line);
    void messageReceived(const QByteArray& topic, const QByteArray& payload, bool retained);

private:
    void Run();
    bool ConnectOnce();
    void RunConnection();
    void SayGoodbye();
    bool WaitBackoff(int ms);
    void Notify(const QString& line);
    const BrokerAddress& Current() const;
    QString Where() const;

    static void OnConnect(mosquitto*, void* self, int rc);
    static void OnDisconnect(mosquitto*, void* self, int rc);
    static void OnPublish(mosquitto*, void* self, int mid);
    static void OnMessage(mosquitto*, void* self, const mosquitto_message* message);

    MqttOptions m_options;
    mosquitto* m_mosq = nullptr;
    std::thread m_thread;

    std::mutex m_mutex; // guards the members below it
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::optional<MqttMessage> m_farewell;
    int m_farewellWaitMs = 0;
    std::vector<std::pair<QByteArray, int>> m_subscriptions;

    std::atomic<bool> m_connected{false};
    // Only the network thread touches these.
    int m_connackRc = -1; // -1 while waiting for the broker's answer
    int m_farewellMid = -1;
    bool m_farewellAcked = false;
    bool m_troubleReported = false;
    int m_addressIndex = 0; // the broker of the current or next attempt
};

} // namespace nimbrel::mqtt
