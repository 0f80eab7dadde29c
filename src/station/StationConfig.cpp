/*
 * Works out where the station's settings file is, reads it in the station's role, and builds the
 * MQTT client id from the ward and the host.
 */
#include "station/StationConfig.h"

#include <QDir>

namespace nimbrel::station {

QString StationConfigPath()
{
    QString explicitPath = qEnvironmentVariable("NIMBREL_STATION_CONF");
    if (!explicitPath.isEmpty())
        return explicitPath;
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME counts as unset, so the base does not depend on the folder the
    // station was started in.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/nimbrel/station.conf");
}

mqtt::WardConfigRead ReadStationConfig(const QString& path)
{
    return mqtt::ReadWardConfig(path, mqtt::WardRole::Station, {}, QStringLiteral("station"));
}

QByteArray StationClientId(const QString& ward, const QString& host)
{
    QString safe;
    // Each character is checked as a name by itself and a refused one becomes '_', so the length
    // stays.
    for (QChar c : host.left(32))
        safe += mqtt::IsValidName(QString(c)) ? c : QChar(u'_');
    return QStringLiteral("nimbrel-station-%1-%2").arg(ward, safe.isEmpty() ? QStringLiteral("desk") : safe).toUtf8();
}

} // namespace nimbrel::station
