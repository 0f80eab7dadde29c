#pragma once
// The station's configuration, station.conf, read by the ward's reader: the
// same keys and the same refusals as a bedside's (a password in a file others
// may read is refused), in a group [station], without a bed:
//
//   [station]
//   broker = ward-broker.example      or several nodes: node-a, node-b:1884
//   port = 8883
//   ward = 4west
//   username = station-4west
//   password = ...
//   ca = ca.crt   cert = station.crt   key = station.key
//   prefix = site/4west/   on a central broker, what its bridge puts before the ward's topics
//   bridge = site/4west/bridge   the notification topic of each bridge between the
//                                ward's broker and the station's, separated by spaces
//   deviation = 25         how far (%, 1..100) a drip may stray from its order, and
//   deviation_min = 2      for how long (minutes, 1..60), unless the order says otherwise
//   name = desk-1          this station's name among the ward's stations: its client id is
//                          nimbrel-station-<ward>-<name> (default: the host and the history's folder)
//   web = 10.0.4.2:8443    the ward served to the nurses' browsers, over HTTPS only,
//   web_cert = web.crt     with a certificate of the ward's CA, as the broker's,
//   web_key = web.key      and its key (a private file);
//   users = users          the nurses who may log in (nimbrel-station --passwd)
//                          Without `web` nothing is served.
#include "config/WardConfig.h"

#include <QByteArray>
#include <QHostAddress>

#include <vector>

namespace nimbrel::config {

// NIMBREL_STATION_CONF when set, else $XDG_CONFIG_HOME/nimbrel/station.conf
// ($HOME/.config when XDG_CONFIG_HOME is unset or relative).
QString StationConfigPath();

// Refuses, besides the reader's refusals, a prefix that is not names joined
// and ended by '/', and a bridge topic that is a filter (a wildcard) or empty.
WardConfigRead ReadStationConfig(const QString& path);

// One filter the station subscribes to, at the QoS it asks of the broker.
struct StationSubscription {
    QByteArray filter;
    int qos = 0;
};

// What the station subscribes to, one filter per kind of a bed's message
// (the prefix, if any, before each): events at QoS 1, so the broker queues
// them in the station's session while it is away; status, state and trend at
// QoS 0, so nothing is piled up for an absent station that the retained
// status and state give it whole on its return (a ward's states every 5 s
// would otherwise fill the session's queue and push out the events).
// The bridges' notification topics follow, at QoS 0: what is retained there is
// the bridge's state now.
std::vector<StationSubscription> StationSubscriptions(const WardConfig& config);

// The notification topics of the bridges between the ward's broker and the station's.
QStringList StationBridgeTopics(const WardConfig& config);
// Which station this is, among the stations of one broker: `name` when the
// file gives one, else the host's name and a digest of the history's folder,
// so that two stations on one host (another user, or another history) never
// share a name, and one station keeps its name from one run to the next.
QString StationName(const WardConfig& config, const QString& host, const QString& historyFolder);

// How far and how long a drip may stray from its order: the file's, or 25 % and 2 min.
struct DeviationTolerance {
    int percent = 25;
    int minutes = 2;
};
DeviationTolerance StationDeviation(const WardConfig& config);

// The station's fixed client id: one persistent session a station and ward,
// so the broker keeps the beds' events for it while it is away.
QByteArray StationClientId(const QString& ward, const QString& name);

// Where and how the ward is served to browsers; files resolved from station.conf's folder.
struct StationWeb {
    QHostAddress address;
    quint16 port = 0;
    QString certFile;
    QString keyFile;
    QString usersFile;
};

struct StationWebRead {
    std::optional<StationWeb> web; // nothing when `web` is not set, or on a refusal
    QString error;                 // one line, ready for stderr
};

// `web` as ADDRESS:PORT ([v6]:PORT), with web_cert, web_key (private) and users;
// path is station.conf's, whose folder relative names are taken from.
StationWebRead ReadStationWeb(const WardConfig& config, const QString& path);

} // namespace nimbrel::config
