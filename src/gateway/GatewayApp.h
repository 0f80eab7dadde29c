#pragma once
// The gateway program's parts put together: the broker client reading the
// ward (read-only login, persistent session, the station's subscriptions),
// the charting of the ward, the on-disk queue and one sender per endpoint, the
// ADT listener, and the queue's own technical alarm, published retained on
// nimbrel/v1/<ward>/gateway/<name>/queue for the station:
//   {"schema":1,"ts":...,"online":true,"alarm":false,
//    "endpoints":[{"name":"emr","queued":0,"oldest_age_s":0}]}
// (the will says {"schema":1,"online":false}).
#include "backends/mqtt/MqttClient.h"
#include "config/GatewayConfig.h"
#include "gateway/AdtListener.h"
#include "gateway/EndpointSender.h"
#include "gateway/Outbox.h"
#include "gateway/PatientRegistry.h"
#include "gateway/WardCharting.h"

#include <QObject>
#include <QTimer>

#include <memory>
#include <vector>

namespace nimbrel::gateway {

QByteArray GatewayTopic(const QString& ward, const QString& name);

class GatewayApp final : public QObject, public ChartSink {
    Q_OBJECT
public:
    explicit GatewayApp(config::GatewayConfig config, QObject* parent = nullptr);
    ~GatewayApp() override;

    // Opens the queue, the ADT listener and the broker link; false with a line on stderr when one cannot be.
    bool Start();
    void Stop();

    void Enqueue(Profile profile, const std::function<QByteArray(const MessageHeader&)>& build) override;

private:
    void Log(const QString& line);
    void CheckQueues();

    config::GatewayConfig m_config;
    PatientRegistry m_patients;
    std::unique_ptr<Outbox> m_outbox;
    std::vector<std::unique_ptr<EndpointSender>> m_senders;
    std::unique_ptr<WardCharting> m_charting;
    std::unique_ptr<AdtListener> m_adt;
    std::unique_ptr<mqtt::MqttClient> m_mqtt;
    QTimer m_queueCheck;
    QByteArray m_lastQueueReport;
    std::int64_t m_lastQueuePublishMs = 0;
    bool m_queueAlarm = false;
};

} // namespace nimbrel::gateway
