/*
 * Delivers one endpoint's stored messages and keeps each in the outbox until the receiver accepts
 * it. Kick opens a connection when there is something to send; once that is ready, SendHead writes
 * the head, and OnReadable matches the answer and moves on. Failures go through RetryLater, which
 * clears the message in flight and arms the retry timer, whose timeout calls Kick again. Where the
 * connection is given up as well, Drop follows RetryLater.
 */
#include "gateway/EndpointSender.h"

#include "config/RegularFile.h"
#include "gateway/Hl7Ack.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>

#include <algorithm>

namespace nimbrel::gateway {

namespace {
// The TLS files are read again at each connection, and only as regular files,
// as at start: a FIFO put in one's place since would hold the gateway's thread.
QByteArray ReadRegular(const QString& path)
{
    // A path that fails the check yields empty bytes, from which no certificate or key can be
    // made.
    QFile file;
    return config::OpenRegularFile(path, file).isEmpty() ? file.readAll() : QByteArray();
}
} // namespace

EndpointSender::EndpointSender(config::GatewayEndpoint endpoint, SenderTiming timing, Outbox& outbox, QObject* parent)
    : QObject(parent), m_endpoint(std::move(endpoint)), m_timing(timing), m_outbox(outbox)
{
    m_ackTimer.setSingleShot(true);
    m_retryTimer.setSingleShot(true);
    // The same timer limits both connecting and waiting for an answer, so this text is logged for
    // either.
    connect(&m_ackTimer, &QTimer::timeout, this, [this] {
        RetryLater(QStringLiteral("no answer in %1 s").arg(m_timing.ackTimeoutS));
        Drop(); // a receiver that does not answer may have lost the message: a new connection, the same message
    });
    connect(&m_retryTimer, &QTimer::timeout, this, &EndpointSender::Kick);
}

EndpointSender::~EndpointSender() { Drop(); }

// May be called at any time: it does nothing during a backoff or while a message awaits its
// answer. With a socket still connecting it also does nothing, because the ready handler sends the
// head itself.
void EndpointSender::Kick()
{
    if (m_retryTimer.isActive() || m_inFlight)
        return;
    if (!m_socket) {
        if (m_outbox.Head(m_endpoint.name))
            Connect();
        return;
    }
    if (m_connected)
        SendHead();
}

void EndpointSender::Connect()
{
    m_socket = new QSslSocket(this);
    // A fresh reader, so that half a frame from the previous connection is not joined to the first
    // bytes of this one.
    m_reader = MllpReader();
    const bool tls = !m_endpoint.caFile.isEmpty();
    connect(m_socket, &QSslSocket::readyRead, this, &EndpointSender::OnReadable);
    connect(m_socket, &QSslSocket::disconnected, this, [this] {
        // A lost connection can raise both errorOccurred and disconnected. Whichever comes first
        // drops the socket, so one loss counts as one failure.
        if (m_socket) {
            RetryLater(QStringLiteral("the connection closed"));
            Drop();
        }
    });
    connect(m_socket, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (m_socket) {
            RetryLater(m_socket->errorString());
            Drop();
        }
    });
    // Runs on encrypted for TLS and on connected otherwise, so with TLS no message is written
    // before the handshake has finished.
    const auto ready = [this] {
        m_connected = true;
        emit logLine(QStringLiteral("endpoint %1: connected to %2:%3")
                         .arg(m_endpoint.name, m_endpoint.host)
                         .arg(m_endpoint.port));
        SendHead();
    };
    if (tls) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setCaCertificates(QSslCertificate::fromData(ReadRegular(m_endpoint.caFile)));
        if (!m_endpoint.certFile.isEmpty()) {
            ssl.setLocalCertificateChain(QSslCertificate::fromData(ReadRegular(m_endpoint.certFile)));
            ssl.setPrivateKey(QSslKey(ReadRegular(m_endpoint.keyFile), QSsl::Rsa));
        }
        ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
        m_socket->setSslConfiguration(ssl);
        connect(m_socket, &QSslSocket::encrypted, this, ready);
        m_socket->connectToHostEncrypted(m_endpoint.host, quint16(m_endpoint.port));
    } else {
        connect(m_socket, &QSslSocket::connected, this, ready);
        m_socket->connectToHost(m_endpoint.host, quint16(m_endpoint.port));
    }
    m_ackTimer.start(m_timing.ackTimeoutS * 1000); // the connect has the same time to succeed
}

// Stopping the timer first also ends the connect limit. With an empty queue the connection stays
// open and idle until the next Kick. Head only reads the message; its row is removed when it is
// accepted.
void EndpointSender::SendHead()
{
    m_ackTimer.stop();
    m_inFlight = m_outbox.Head(m_endpoint.name);
    if (!m_inFlight)
        return;
    m_socket->write(MllpFrame(m_inFlight->body));
    m_ackTimer.start(m_timing.ackTimeoutS * 1000);
}

void EndpointSender::OnReadable()
{
    m_reader.Feed(m_socket->readAll());
    if (m_reader.Broken()) {
        RetryLater(QStringLiteral("the receiver's stream is not MLLP"));
        Drop();
        return;
    }
    while (m_reader.HasMessage()) {
        const std::optional<AckRead> ack = ReadAck(m_reader.TakeMessage());
        if (!ack || !m_inFlight || ack->controlId != m_inFlight->controlId)
            continue; // not the answer to the message in flight
        m_ackTimer.stop();
        // Copied because the reset destroys the original, while its row and control id are still
        // needed below.
        const QueuedMessage sent = *m_inFlight;
        m_inFlight.reset();
        if (ack->code == AckCode::Accept) {
            m_outbox.Remove(sent.row);
            m_failures = 0;
            emit accepted(sent.controlId);
            SendHead();
            return;
        }
        // A refusal leaves the connection open; when the backoff ends, Kick sends the same head
        // over it.
        RetryLater(
            QStringLiteral("%1 for %2%3")
                .arg(ack->code2, sent.controlId, ack->text.isEmpty() ? QString() : QStringLiteral(": ") + ack->text));
        return;
    }
}

void EndpointSender::RetryLater(const QString& why)
{
    m_ackTimer.stop();
    m_inFlight.reset();
    // With retryS 1 and retryMaxS 60 the waits are 1, 2, 4, 8, 16, 32 and then 60 s. The shift
    // stops growing at 16 however long the failures go on. Only an accepted message resets the
    // count; a successful connect does not.
    const int delayS = std::min(m_timing.retryMaxS, m_timing.retryS << std::min(m_failures, 16));
    ++m_failures;
    emit logLine(QStringLiteral("endpoint %1: %2; sent again in %3 s").arg(m_endpoint.name, why).arg(delayS));
    m_retryTimer.start(delayS * 1000);
}

// Clears m_socket before aborting and cuts the signals to this object, so abort cannot re-enter
// the handlers. The socket is deleted later because Drop may be running inside one of its own
// signals. It leaves m_inFlight alone, which is why the failure paths call RetryLater first.
void EndpointSender::Drop()
{
    m_connected = false;
    if (QSslSocket* s = std::exchange(m_socket, nullptr)) {
        s->disconnect(this);
        s->abort();
        s->deleteLater();
    }
}

} // namespace nimbrel::gateway
