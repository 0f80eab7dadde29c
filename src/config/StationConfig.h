#pragma once
// The station's configuration, station.conf, read by the ward's reader: the
// same keys and the same refusals as a bedside's (a password in a file others
// may read is refused), in a group [station], without a bed:
//
//   [station]
//   broker = ward-broker.example
//   port = 8883
//   ward = 4west
//   username = station-4west
//   password = ...
//   ca = ca.crt   cert = station.crt   key = station.key
//   prefix = site/4west/   on a central broker, what its bridge puts before the ward's topics
#include "config/WardConfig.h"

#include <QByteArray>

namespace nimbrel::config {

// NIMBREL_STATION_CONF when set, else $XDG_CONFIG_HOME/nimbrel/station.conf
// ($HOME/.config when XDG_CONFIG_HOME is unset or relative).
QString StationConfigPath();

// Refuses, besides the reader's refusals, a prefix that is not names joined
// and ended by '/'.
WardConfigRead ReadStationConfig(const QString& path);

// What the station subscribes to: the prefix, if any, and the ward's beds.
QByteArray StationFilter(const WardConfig& config);

// The station's fixed client id: one persistent session a station and ward,
// so the broker keeps the beds' events for it while it is away.
QByteArray StationClientId(const QString& ward, const QString& host);

} // namespace nimbrel::config
