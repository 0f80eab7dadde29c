#pragma once
// Where a client connects and as whom: the brokers' addresses, the login and
// the TLS files, as the configuration gave them.
#include <QList>
#include <QString>

namespace nimbrel::mqtt {

struct BrokerAddress {
    QString host; // a name or a numeric address (IPv6 without brackets)
    int port = 0;

    bool operator==(const BrokerAddress&) const = default;
};

struct BrokerSettings {
    // Nodes of one ward's broker (a cluster, or a standby), tried in turn:
    // the client moves to the next on every failed connect and every loss.
    QList<BrokerAddress> addresses;
    QString username;
    QString password;
    QString caFile;
    QString certFile;
    QString keyFile;

    bool UsesTls() const { return !caFile.isEmpty(); }
};

} // namespace nimbrel::mqtt
