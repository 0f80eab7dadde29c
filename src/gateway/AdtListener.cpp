/*
 * Takes TCP connections for the ADT feed and answers each framed message on the socket it came
 * from. OnConnection filters peers by address and gives every accepted socket its own frame
 * reader. Answer then parses a message, reads the update from it, applies it to the shared patient
 * registry and builds the acknowledgement. The registry changes, and patientsChanged is emitted,
 * only on the path that ends in AA.
 */
#include "gateway/AdtListener.h"

#include "gateway/AdtReading.h"
#include "gateway/Hl7Ack.h"

#include <QTcpSocket>

#include <memory>

namespace nimbrel::gateway {

AdtListener::AdtListener(PatientRegistry& patients, QList<QHostAddress> allowed, QString application, Clock clock,
                         QObject* parent)
    : QObject(parent), m_patients(patients), m_allowed(std::move(allowed)), m_application(std::move(application)),
      m_clock(std::move(clock))
{
    connect(&m_server, &QTcpServer::newConnection, this, &AdtListener::OnConnection);
}

// Port 0 lets the system pick a free port, which Port() then tells.
bool AdtListener::Listen(const QHostAddress& address, quint16 port) { return m_server.listen(address, port); }

void AdtListener::OnConnection()
{
    // One newConnection signal can stand for several waiting sockets, so the queue is emptied
    // until it returns null.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        const QHostAddress peer = socket->peerAddress();
        const bool allowed = std::any_of(m_allowed.begin(), m_allowed.end(), [&](const QHostAddress& a) {
            return a.isEqual(peer, QHostAddress::ConvertV4MappedToIPv4);
        });
        if (!allowed) {
            emit logLine(QStringLiteral("ADT: %1 is not the ADT feed: closed").arg(peer.toString()));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The reader keeps a half-received message between reads. The lambda shares ownership of
        // it, so it lives as long as the socket's connection to the lambda.
        auto reader = std::make_shared<MllpReader>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, reader] {
            reader->Feed(socket->readAll());
            while (reader->HasMessage())
                socket->write(MllpFrame(Answer(reader->TakeMessage())));
            // Tested after the loop, so messages completed before the framing broke still get
            // their answer.
            if (reader->Broken())
                socket->abort();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

// Tries the message in three steps: text that does not parse gets AR, a parsed message that
// ReadAdt refuses gets AE with its reason, and the rest get AA. The counter rises before parsing,
// so refusals use up a number too: with the application "gw" the first answer is gw-ack-1,
// whatever its code.
QByteArray AdtListener::Answer(const QByteArray& message)
{
    const QString controlId = QStringLiteral("%1-ack-%2").arg(m_application).arg(++m_answers);
    const std::optional<ParsedMessage> parsed = Parse(message);
    if (!parsed) {
        emit logLine(QStringLiteral("ADT: a message that is not HL7 v2: refused"));
        return BuildAck(ParsedMessage{}, "AR", QStringLiteral("not an HL7 v2 message"), m_application, controlId,
                        m_clock());
    }
    const auto read = ReadAdt(*parsed);
    if (const QString* why = std::get_if<QString>(&read)) {
        emit logLine(QStringLiteral("ADT: %1").arg(*why));
        return BuildAck(*parsed, "AE", *why, m_application, controlId, m_clock());
    }
    // ReadAdt has succeeded, so an MSH segment exists and the log line below can use it unchecked.
    // An empty set of beds is still answered with AA.
    const std::set<QString> beds = m_patients.Apply(std::get<AdtUpdate>(read));
    QStringList names(beds.begin(), beds.end());
    // The log names the beds, never the patient: it is no place for a record's identity.
    emit logLine(QStringLiteral("ADT: %1; beds changed: %2")
                     .arg(parsed->Find(QStringLiteral("MSH"))->Component(9, 2),
                          names.isEmpty() ? QStringLiteral("none of this ward") : names.join(QStringLiteral(", "))));
    emit patientsChanged();
    return BuildAck(*parsed, "AA", {}, m_application, controlId, m_clock());
}

} // namespace nimbrel::gateway
