#pragma once
// The network thread's half of MqttClient: one libmosquitto handle, the
// connect-loop-reconnect cycle over the broker's addresses, the farewell.
// Owned jointly by the client and by its thread, so that a thread still in a
// name look-up that never returns (the library resolves synchronously) can be
// left behind by a close that must not wait: it ends on its own when the
// look-up does, and posts nothing to a client that has let it go.
#include "backends/mqtt/MqttClient.h"
#include "backends/mqtt/ReconnectPacing.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

struct mosquitto;
struct mosquitto_message;

namespace nimbrel::mqtt {

class MqttSession : public std::enable_shared_from_this<MqttSession> {
public:
    using Clock = std::chrono::steady_clock;

    MqttSession(MqttOptions options, MqttClient* owner);
    ~MqttSession();
    MqttSession(const MqttSession&) = delete;
    MqttSession& operator=(const MqttSession&) = delete;

    // The owner's side.
    bool Launch(QString* problem); // false with the notice when the library refuses the options
    bool IsConnected() const { return m_connected.load(); }
    bool Publish(const MqttMessage& message);
    void SetMessageSink(MqttClient::MessageSink sink); // before Launch
    void Subscribe(const QByteArray& filter, int qos);
    // Asks the thread to end (after the farewell, when connected) and waits
    // until it has or the deadline passed; true when it has.
    bool StopAndWait(const std::optional<MqttMessage>& farewell, int waitMs, Clock::time_point deadline);
    void Detach();         // the owner is going: nothing is posted to it any more
    QString Where() const; // the address of the current or next attempt

private:
    void Run();
    std::optional<LinkFailure> ConnectOnce(); // nothing once the broker accepted
    LinkFailure RunConnection();
    void Report(const LinkFailure& failure, bool afterLoss);
    void SayGoodbye();
    bool WaitPause(int ms);
    bool Stopping();
    void Finish();
    LinkFailure Failure(int rc, int osError, bool handshaking);

    template <typename F>
    void Post(F&& call);
    void Notify(const QString& line);

    static void OnConnect(mosquitto*, void* self, int rc);
    static void OnDisconnect(mosquitto*, void* self, int rc);
    static void OnPublish(mosquitto*, void* self, int mid);
    static void OnMessage(mosquitto*, void* self, const mosquitto_message* message);
    static void OnLog(mosquitto*, void* self, int level, const char* line);

    const MqttOptions m_options;
    mosquitto* m_mosq = nullptr;
    bool m_launched = false; // owner's thread only

    std::mutex m_ownerMutex; // guards m_owner: posting and letting go exclude each other
    MqttClient* m_owner;
    // Set before the thread starts, called under m_ownerMutex while there is
    // an owner: once Detach returned, no call of it runs or starts.
    MqttClient::MessageSink m_sink;

    std::mutex m_mutex; // guards the members below it
    std::condition_variable m_wake;
    std::condition_variable m_ended;
    bool m_stopping = false;
    bool m_finished = false;
    std::optional<MqttMessage> m_farewell;
    int m_farewellWaitMs = 0;
    std::vector<std::pair<QByteArray, int>> m_subscriptions;
    bool m_subscribed = false; // the current connection holds every subscription of the list

    // The library may log from any call, some made under m_mutex.
    std::mutex m_tlsErrorMutex;
    QString m_tlsError; // the library's last TLS error line of this attempt

    std::atomic<bool> m_connected{false};
    std::atomic<int> m_addressIndex{0}; // written by the network thread only

    // Only the network thread touches these.
    ReconnectPacing m_pacing;
    int m_connackRc = -1; // -1 while waiting for the broker's answer
    int m_farewellMid = -1;
    bool m_farewellAcked = false;
    std::set<LinkProblem> m_reported; // said in this run of failures
};

} // namespace nimbrel::mqtt
