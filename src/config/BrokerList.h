#pragma once
// The `broker` key of ward.conf and station.conf: one address or several,
// separated by commas, each a host name, an IPv4 address or an IPv6 address
// in brackets, with an optional ":port":
//
//   broker = node-a.ward.example, node-b.ward.example:1884, [fd00::7]:8883
//
// An address without a port takes the file's `port` (or the default for
// plain or TLS). The client tries them in the order given.
#include "backends/mqtt/BrokerSettings.h"

#include <QString>

#include <optional>

namespace nimbrel::config {

// The addresses, with port 0 where none was written; nothing when the text
// is not such a list (an empty entry, a blank inside a name, a bad port).
std::optional<QList<mqtt::BrokerAddress>> ParseBrokerList(const QString& text);

} // namespace nimbrel::config
