#pragma once
// The gateway's ADT listener: MLLP on a TCP port, answering every message
// (AA when taken, AE with the reason when not) and handing each admission,
// transfer, discharge and update to the ward's patients. Who lies in which bed
// decides whose record a rate is charted in, so only the ADT feed's own
// addresses (adt_allow) may connect; any other peer is closed unheard.
#include "gateway/Mllp.h"
#include "gateway/PatientRegistry.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTcpServer>

#include <functional>

namespace nimbrel::gateway {

class AdtListener : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<std::int64_t()>;
    AdtListener(PatientRegistry& patients, QList<QHostAddress> allowed, QString application, Clock clock,
                QObject* parent = nullptr);
    bool Listen(const QHostAddress& address, quint16 port);
    quint16 Port() const { return m_server.serverPort(); }
    QString ErrorString() const { return m_server.errorString(); }

signals:
    void logLine(const QString& line);
    void patientsChanged();

private:
    void OnConnection();
    QByteArray Answer(const QByteArray& message);

    PatientRegistry& m_patients;
    QList<QHostAddress> m_allowed;
    QString m_application;
    Clock m_clock;
    QTcpServer m_server;
    std::int64_t m_answers = 0;
};

} // namespace nimbrel::gateway
