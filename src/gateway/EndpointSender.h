#pragma once
// Sends one endpoint's queue over MLLP, one message at a time, in order: the
// head of the queue goes out, and the next only after the receiver accepted
// it (AA or CA). No answer within the ack timeout, a lost connection or a
// refusal (AE/AR, CE/CR) sends the same message again, with the same control
// id so the receiver can tell a repeat, after a backoff of retry_s doubling
// up to retry_max_s; every refusal is one line in the log. TLS (QSslSocket)
// when the endpoint names a CA.
#include "config/GatewayConfig.h"
#include "gateway/Mllp.h"
#include "gateway/Outbox.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <optional>

class QSslSocket;

namespace nimbrel::gateway {

struct SenderTiming {
    int retryS = 1;
    int retryMaxS = 60;
    int ackTimeoutS = 10;
};

class EndpointSender : public QObject {
    Q_OBJECT
public:
    EndpointSender(config::GatewayEndpoint endpoint, SenderTiming timing, Outbox& outbox, QObject* parent = nullptr);
    ~EndpointSender() override;

    const config::GatewayEndpoint& Endpoint() const { return m_endpoint; }
    // Something was stored: send it when the line is free.
    void Kick();

signals:
    void logLine(const QString& line);
    void accepted(const QString& controlId);

private:
    void Connect();
    void SendHead();
    void OnReadable();
    void RetryLater(const QString& why);
    void Drop();

    config::GatewayEndpoint m_endpoint;
    SenderTiming m_timing;
    Outbox& m_outbox;
    QSslSocket* m_socket = nullptr;
    MllpReader m_reader;
    QTimer m_ackTimer;
    QTimer m_retryTimer;
    std::optional<QueuedMessage> m_inFlight;
    int m_failures = 0;
    bool m_connected = false;
};

} // namespace nimbrel::gateway
