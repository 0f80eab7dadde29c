#include "config/StationConfig.h"

#include "protocol/WardProtocol.h"

#include <algorithm>

namespace nimbrel::config {

QString StationConfigPath()
{
    return ConfigFilePath("NIMBREL_STATION_CONF", QStringLiteral("station.conf"));
}

namespace {
const QString kPrefix = QStringLiteral("prefix");
} // namespace

WardConfigRead ReadStationConfig(const QString& path)
{
    WardConfigRead read = ReadWardConfig(path, WardRole::Station, {kPrefix}, QStringLiteral("station"));
    if (!read.config || !read.config->extra.contains(kPrefix))
        return read;
    const IniValue prefix = read.config->extra.value(kPrefix);
    QStringList levels = prefix.text.split(QLatin1Char('/'));
    const bool endsWithSlash = levels.size() > 1 && levels.takeLast().isEmpty();
    const bool names = std::all_of(levels.begin(), levels.end(), [](const QString& l) { return protocol::IsValidName(l); });
    if (!endsWithSlash || !names) {
        read.error = QStringLiteral("nimbrel-station: %1: %2: prefix: names joined and ended by '/', as site/4west/")
                         .arg(path)
                         .arg(prefix.line);
        read.config.reset();
    }
    return read;
}

std::vector<StationSubscription> StationSubscriptions(const WardConfig& config)
{
    const QByteArray prefix = config.extra.value(kPrefix).text.toUtf8();
    const auto of = [&](const char* kind, int qos) {
        return StationSubscription{prefix + protocol::BedTopic(config.ward, QStringLiteral("+"), kind), qos};
    };
    return {of(protocol::kEvent, protocol::kQosEvent), of(protocol::kStatus, 0), of(protocol::kState, 0),
            of(protocol::kTrend, 0)};
}

QByteArray StationClientId(const QString& ward, const QString& host)
{
    QString safe;
    for (QChar c : host.left(32))
        safe += protocol::IsValidName(QString(c)) ? c : QChar(u'_');
    return QStringLiteral("nimbrel-station-%1-%2").arg(ward, safe.isEmpty() ? QStringLiteral("desk") : safe).toUtf8();
}

} // namespace nimbrel::config
