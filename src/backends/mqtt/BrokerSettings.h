#pragma once
// Where a client connects and as whom: the broker's address, the login and the
// TLS files, as the configuration gave them.
#include <QString>

namespace nimbrel::mqtt {

struct BrokerSettings {
    QString host;
    int port = 0;
    QString username;
    QString password;
    QString caFile;
    QString certFile;
    QString keyFile;

    bool UsesTls() const { return !caFile.isEmpty(); }
};

} // namespace nimbrel::mqtt
