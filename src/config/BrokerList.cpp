/*
 * Turns a comma-separated text into broker addresses in the order written. ParseBrokerList splits
 * and trims, ParseOne separates host from port by the brackets and colons it finds, and ParsePort
 * checks the number. One bad entry refuses the whole list.
 */
#include "config/BrokerList.h"

#include <QStringList>

namespace nimbrel::config {

namespace {
constexpr int kMaxBrokers = 16; // a cluster's nodes, not a scan of a network

// 1..65535, written as plain digits.
std::optional<int> ParsePort(const QString& text)
{
    bool ok = false;
    const int port = text.toInt(&ok);
    if (!ok || port < 1 || port > 65535 || text.startsWith(u'+'))
        return std::nullopt;
    return port;
}

std::optional<mqtt::BrokerAddress> ParseOne(const QString& entry)
{
    mqtt::BrokerAddress address;
    QString portText;
    if (entry.startsWith(u'[')) { // [IPv6]  or  [IPv6]:port
        const qsizetype close = entry.indexOf(u']');
        // Without a closing bracket the index is -1 and for "[]" it is 1, so both are refused.
        // "[fd00::7]:8883" has it at 8, which leaves the host "fd00::7" and the rest ":8883".
        if (close < 2)
            return std::nullopt;
        address.host = entry.mid(1, close - 1);
        const QString rest = entry.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(u':'))
                return std::nullopt;
            portText = rest.mid(1);
            if (portText.isEmpty())
                return std::nullopt;
        }
    } else if (entry.count(u':') == 1) { // host:port
        const qsizetype colon = entry.indexOf(u':');
        address.host = entry.left(colon);
        portText = entry.mid(colon + 1);
        if (portText.isEmpty())
            return std::nullopt;
    } else { // a name, IPv4, or a bare IPv6 address (no port can follow it)
        // "fd00::7:8883" ends up here whole, as a host without a port, because it has more than
        // one colon.
        address.host = entry;
    }
    // Refuses an empty entry, ":1884" and stray brackets as in "node]".
    if (address.host.isEmpty() || address.host.contains(u'[') || address.host.contains(u']'))
        return std::nullopt;
    for (const QChar c : address.host)
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return std::nullopt;
    if (!portText.isEmpty()) {
        const std::optional<int> port = ParsePort(portText);
        if (!port)
            return std::nullopt;
        address.port = *port;
    }
    return address;
}
} // namespace

std::optional<QList<mqtt::BrokerAddress>> ParseBrokerList(const QString& text)
{
    // Empty parts are kept, so "a,,b", a trailing comma or an empty text yields an entry that
    // ParseOne refuses.
    const QStringList entries = text.split(u',');
    if (entries.size() > kMaxBrokers)
        return std::nullopt;
    QList<mqtt::BrokerAddress> addresses;
    for (const QString& raw : entries) {
        const std::optional<mqtt::BrokerAddress> address = ParseOne(raw.trimmed());
        if (!address)
            return std::nullopt;
        addresses << *address;
    }
    return addresses;
}

} // namespace nimbrel::config
