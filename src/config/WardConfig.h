#pragma once
// The ward configuration (ward.conf): which broker, as whom, for which ward
// and bed. Read whole or not at all: every problem is one message that names
// the file and, where there is one, the line.
//
//   [ward]
//   broker = ward-broker.example     host name or address (required); or the
//                                    nodes of a cluster, tried in turn:
//                                    node-a, node-b:1884, [fd00::7]:8883
//   port = 8883                      for an address without its own port:
//                                    1883 by default, 8883 with TLS
//   ward = 4west                     letters, digits, - and _ (required)
//   bed = 12                         the same (required for a bedside)
//   username = 4west-12              with password, when the broker asks for one
//   password = ...                   the file must then be private (mode 600)
//   ca = ca.crt                      TLS: the CA that signed the broker's certificate
//   cert = bed12.crt                 TLS client certificate, with its key
//   key = bed12.key                  (a private file, like the password)
//
// Relative file names are taken from the configuration file's folder.
#include "backends/mqtt/BrokerSettings.h"
#include "config/IniFile.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace nimbrel::config {

using mqtt::BrokerSettings;

struct WardConfig {
    QString ward;
    QString bed; // empty for the station
    BrokerSettings broker;
    IniGroup extra; // the keys named in extraKeys that the file holds
};

// Who reads the file: a bedside has a bed; a station and a gateway watch a whole ward.
enum class WardRole { Bedside, Station, Gateway };

struct WardConfigRead {
    std::optional<WardConfig> config;
    QString error; // one line, ready for stderr; never holds a secret
};

// Where the configuration is looked for: NIMBREL_WARD_CONF when set and not empty, else
// $XDG_CONFIG_HOME/nimbrel/ward.conf ($HOME/.config when XDG_CONFIG_HOME is unset).
QString WardConfigPath();
// The same rule for any file of the program's: the variable's value when set,
// else fileName in $XDG_CONFIG_HOME/nimbrel/.
QString ConfigFilePath(const char* variable, const QString& fileName);

// A bedside needs `bed`; a station has none. extraKeys are further keys of
// the group that the caller reads itself (from WardConfig::extra). The keys
// are read from [ward], or from the group named (the station's file has [station]).
WardConfigRead ReadWardConfig(const QString& path, WardRole role, const QStringList& extraKeys = {},
                              const QString& group = QStringLiteral("ward"));

// Empty when only the owner may read the file; else why it is not private.
QString PrivateFileProblem(const QString& path);

} // namespace nimbrel::config
