#pragma once
// The bedside's side of the ward protocol (docs/ward-protocol.md): after
// every handler of the panel it reads the record, tells the events from the
// change, and hands status, state, event and trend messages to a publisher.
// It changes nothing in the record and never waits: what cannot be handed
// over is kept, bounded, and delivered in order once the broker is back.
#include "backends/mqtt/MqttClient.h"
#include "monitor/nimbrelView.h"
#include "platform/PanelTimers.h"
#include "protocol/Encoder.h"
#include "ward/OutboundQueue.h"
#include "ward/RecordPicture.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace nimbrel::ward {

class IWardPublisher {
public:
    virtual ~IWardPublisher() = default;
    // True when the message was handed over; false when it could not be
    // (not connected): the link keeps it then.
    virtual bool Publish(const mqtt::MqttMessage& message) = 0;
};

// The publisher of the program: the broker client.
class ClientPublisher final : public IWardPublisher {
public:
    explicit ClientPublisher(mqtt::MqttClient& client) : m_client(client) {}
    bool Publish(const mqtt::MqttMessage& message) override { return m_client.Publish(message); }

private:
    mqtt::MqttClient& m_client;
};

class BedsideLink {
public:
    struct Identity {
        QString ward;
        QString bed;
        std::int64_t session = 0; // UTC ms at the start of this run
    };
    using Clock = std::function<std::int64_t()>; // ms
    // The wall clock says when things happened (`ts`); it may be set back or
    // forward while the bedside runs (NTP, a hand-set clock), so every
    // interval (the heartbeat, the state's pace, the trend's second) is
    // measured on the monotonic clock, which never steps.
    struct Clocks {
        Clock utcMs;
        Clock monotonicMs;
    };
    // The program's clocks: the system's UTC time and its monotonic clock.
    static Clocks SystemClocks();

    // timers: the link's own tick (the program's Qt timers, a test's virtual ones).
    BedsideLink(const CnimbrelView& view, IWardPublisher& out, Identity identity, std::unique_ptr<IPanelTimers> timers,
                Clocks clocks);

    // The panel's observer: call at the end of each handler.
    void OnHandled(PanelHandler handler);
    // The publisher's connection was accepted / was lost.
    void OnConnected();
    void OnDisconnected();

    // The broker's message for this bed when it is lost: given to the client
    // before the link exists.
    static mqtt::MqttMessage Will(const Identity& id);
    mqtt::MqttMessage Farewell() const;
    std::size_t Queued() const { return m_queue.Size(); }
    std::size_t Dropped() const { return m_queue.Dropped(); }
    void SetNoticeSink(std::function<void(const QString&)> sink) { m_notice = std::move(sink); }

    static constexpr int kTickMs = 100;

private:
    void Tick();
    void Event(const char* kind, const QJsonObject& fields, std::int64_t ts);
    void Send(const char* topicKind, QByteArray payload, int qos, bool retain, Weight weight);
    void PublishState();
    void OpenTrend(std::int64_t start, const protocol::BedsidePicture& p);
    void CloseTrend(std::int64_t end);
    // The wall-clock time of the monotonic moment `at`, as the wall clock reads now.
    std::int64_t UtcAt(std::int64_t at) const;
    void Flush();

    const CnimbrelView& m_view;
    IWardPublisher& m_out;
    Identity m_id;
    std::unique_ptr<IPanelTimers> m_timers;
    Clocks m_clocks;
    std::function<void(const QString&)> m_notice;

    protocol::BedsidePicture m_last;
    OutboundQueue m_queue;
    bool m_online = false;
    bool m_queueFullReported = false;
    bool m_stateDirty = true;
    std::optional<std::int64_t> m_lastStateAt; // monotonic ms; none before the first
    std::int64_t m_stateSeq = 0;
    std::int64_t m_alarmsRaised = 0; // in this run, told in every state
    std::int64_t m_eventSeq = 0;

    bool m_trendOpen = false;
    std::int64_t m_trendStart = 0; // monotonic ms
    protocol::TrendSecond m_trend;
};

} // namespace nimbrel::ward
