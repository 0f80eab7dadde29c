/*
 * Reads the gateway's configuration in two passes over one file and checks it as it goes.
 * ReadWardConfig takes the ward's part first and hands back the gateway group's values as
 * c.ward.extra, from which the names, paths, numbers and ADT settings are filled in. The file is
 * then opened again and parsed for its endpoint groups. The first problem ends the reading with an
 * error text, and the config is set only after the last check, so a caller never gets a
 * half-filled one.
 */
#include "config/GatewayConfig.h"

#include "config/IniFile.h"
#include "config/RegularFile.h"
#include "protocol/WardProtocol.h"
#include "res/Texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace nimbrel::config {

QString GatewayConfigPath() { return ConfigFilePath("NIMBREL_GATEWAY_CONF", QStringLiteral("gateway.conf")); }

namespace {

// The keys handed to ReadWardConfig for the gateway group. What is read from c.ward.extra below is
// all listed here, so a new setting needs its key in this list as well.
const QStringList kGatewayKeys{QStringLiteral("name"),
                               QStringLiteral("facility"),
                               QStringLiteral("point_of_care"),
                               QStringLiteral("queue"),
                               QStringLiteral("patients"),
                               QStringLiteral("adt"),
                               QStringLiteral("adt_allow"),
                               QStringLiteral("chart_interval_s"),
                               QStringLiteral("continue_s"),
                               QStringLiteral("heartbeat_s"),
                               QStringLiteral("retry_s"),
                               QStringLiteral("retry_max_s"),
                               QStringLiteral("ack_timeout_s"),
                               QStringLiteral("queue_alarm_messages"),
                               QStringLiteral("queue_alarm_age_s")};
// An endpoint group with a key outside this list is refused, so a new endpoint setting has to be
// added here and read in the loop below.
const QStringList kEndpointKeys{QStringLiteral("host"),        QStringLiteral("port"),     QStringLiteral("send"),
                                QStringLiteral("application"), QStringLiteral("facility"), QStringLiteral("ca"),
                                QStringLiteral("cert"),        QStringLiteral("key")};

// A whole number of seconds in [min, max], or nothing.
std::optional<int> Seconds(const IniValue& v, int min, int max)
{
    // Also used for queue_alarm_messages, which is a count and not a time. An empty text or "2.5"
    // fails the conversion and gives nothing.
    bool ok = false;
    const int n = v.text.toInt(&ok);
    if (!ok || n < min || n > max)
        return std::nullopt;
    return n;
}

} // namespace

GatewayConfigRead ReadGatewayConfig(const QString& path)
{
    GatewayConfigRead result;
    WardConfigRead ward = ReadWardConfig(path, WardRole::Gateway, kGatewayKeys, QStringLiteral("gateway"));
    if (!ward.config) {
        // Passed on as it came, without the wrapping that fail gives the gateway's own problems.
        result.error = ward.error;
        return result;
    }
    // Returns the result with only its error set, so each check below can refuse with a single
    // return.
    const auto fail = [&](const QString& problem) {
        result.error = text::GatewayConfigRefused().arg(path, problem);
        return result;
    };
    GatewayConfig c;
    c.ward = *ward.config;
    const IniGroup& g = c.ward.extra;
    // Relative paths in the file are taken from the file's own folder, not from the directory the
    // process was started in.
    const QDir folder = QFileInfo(path).absoluteDir();
    // The fallback is for a key that is not there; a key that is there with an empty value gives
    // the empty text.
    const auto text = [&](const char* key, const QString& otherwise = {}) {
        const IniValue v = g.value(QLatin1String(key));
        return g.contains(QLatin1String(key)) ? v.text : otherwise;
    };
    const auto fileOf = [&](const QString& value) {
        // An empty value stays empty, since resolving it would give the folder itself and a file
        // left out would look like one that was set.
        return value.isEmpty() ? value : QDir::cleanPath(folder.absoluteFilePath(value));
    };

    c.name = text("name", QStringLiteral("NIMBREL"));
    if (!protocol::IsValidName(c.name))
        return fail(QStringLiteral("%1: name: letters, digits, '-' and '_'").arg(g.value(QStringLiteral("name")).line));
    c.facility = text("facility");
    c.pointOfCare = text("point_of_care", c.ward.ward);
    // Without a queue key: the state folder systemd gives the service, else beside this file.
    const QString state = qEnvironmentVariable("STATE_DIRECTORY").section(u':', 0, 0);
    // STATE_DIRECTORY may hold several folders separated by colons and the first is taken:
    // "/var/lib/a:/var/lib/b" gives "/var/lib/a/queue.sqlite". That path is absolute, so fileOf
    // does not move it beside the configuration.
    c.queuePath = fileOf(text("queue", state.isEmpty() ? QStringLiteral("gateway-queue.sqlite")
                                                       : state + QStringLiteral("/queue.sqlite")));
    c.patientsFile = fileOf(text("patients"));

    struct Number {
        const char* key;
        int* into;
        int min;
        int max;
    };
    // Each row points into c, so c has to stay where it is until the loop below is done.
    const Number numbers[] = {{"chart_interval_s", &c.chartIntervalS, 1, 3600},
                              {"continue_s", &c.continueS, 1, 3600},
                              {"heartbeat_s", &c.heartbeatS, 1, 3600},
                              {"retry_s", &c.retryS, 1, 3600},
                              {"retry_max_s", &c.retryMaxS, 1, 3600},
                              {"ack_timeout_s", &c.ackTimeoutS, 1, 600},
                              {"queue_alarm_messages", &c.queueAlarmMessages, 1, 10000000},
                              {"queue_alarm_age_s", &c.queueAlarmAgeS, 1, 7 * 24 * 3600}};
    for (const Number& n : numbers) {
        // A key left out keeps the default that GatewayConfig gives the field.
        if (!g.contains(QLatin1String(n.key)))
            continue;
        const IniValue v = g.value(QLatin1String(n.key));
        const std::optional<int> s = Seconds(v, n.min, n.max);
        if (!s)
            return fail(QStringLiteral("%1: %2: a whole number from %3 to %4")
                            .arg(v.line)
                            .arg(QLatin1String(n.key))
                            .arg(n.min)
                            .arg(n.max));
        *n.into = *s;
    }

    if (g.contains(QStringLiteral("adt"))) {
        const IniValue v = g.value(QStringLiteral("adt"));
        // The last colon, because an IPv6 address has colons of its own: "[::1]:2575" gives the
        // address "::1" and the port 2575. With no colon the index is -1, and the check below
        // refuses the value whatever the two pieces hold.
        const qsizetype colon = v.text.lastIndexOf(u':');
        QHostAddress address(v.text.left(colon).remove(u'[').remove(u']'));
        bool ok = false;
        const int port = v.text.mid(colon + 1).toInt(&ok);
        if (colon < 0 || address.isNull() || !ok || port < 1 || port > 65535)
            return fail(QStringLiteral("%1: adt: an address and a port, as 0.0.0.0:2575").arg(v.line));
        c.adtAddress = address;
        c.adtPort = port;
        // An ADT feed decides who lies in which bed: only the feed's own hosts may speak to it.
        const IniValue allow = g.value(QStringLiteral("adt_allow"));
        // Each entry must be a literal address: a host name gives a null QHostAddress and is
        // refused, not looked up. A doubled or trailing comma does no harm.
        for (const QString& a : allow.text.split(u',', Qt::SkipEmptyParts)) {
            const QHostAddress host(a.trimmed());
            if (host.isNull())
                return fail(QStringLiteral("%1: adt_allow: %2 is not an address").arg(allow.line).arg(a.trimmed()));
            c.adtAllow << host;
        }
        // Reached with an empty list when adt_allow is missing or holds nothing but commas.
        if (c.adtAllow.isEmpty())
            return fail(QStringLiteral("%1: adt needs adt_allow, the addresses of the ADT feed").arg(v.line));
    }

    // Opened as the ward's part was: a FIFO put there since would hold the start.
    QFile file;
    // An empty problem text means the file is open and can be read.
    if (const QString problem = OpenRegularFile(path, file); !problem.isEmpty())
        return fail(problem);
    const IniFile ini = IniFile::Parse(file.readAll());
    for (auto it = ini.groups.cbegin(); it != ini.groups.cend(); ++it) {
        // The gateway group was dealt with above. Any other group that is not an endpoint is
        // refused, so a misspelt group name is reported and its endpoint does not just go missing.
        if (it.key() == u"gateway")
            continue;
        if (!it.key().startsWith(QStringLiteral("endpoint.")))
            return fail(QStringLiteral("[%1]: the groups are [gateway] and [endpoint.NAME]").arg(it.key()));
        const IniGroup& e = it.value();
        GatewayEndpoint ep;
        // Skips the nine characters of "endpoint.", so [endpoint.lab] is named "lab".
        ep.name = it.key().mid(9);
        for (auto k = e.cbegin(); k != e.cend(); ++k)
            if (!kEndpointKeys.contains(k.key()))
                return fail(QStringLiteral("%1: %2 is no key of [%3]").arg(k.value().line).arg(k.key(), it.key()));
        ep.host = e.value(QStringLiteral("host")).text;
        bool ok = false;
        ep.port = e.value(QStringLiteral("port")).text.toInt(&ok);
        // There is no default port: a missing key gives an empty text, which fails the conversion.
        if (ep.host.isEmpty() || !ok || ep.port < 1 || ep.port > 65535)
            return fail(QStringLiteral("[%1]: host and port are required").arg(it.key()));
        // The profiles only set flags, so their order does not matter and naming one twice changes
        // nothing.
        for (const QString& profile : e.value(QStringLiteral("send")).text.split(u',', Qt::SkipEmptyParts)) {
            if (profile.trimmed() == u"pcd-01")
                ep.pcd01 = true;
            else if (profile.trimmed() == u"pcd-04")
                ep.pcd04 = true;
            else
                return fail(
                    QStringLiteral("%1: send: pcd-01, pcd-04 or both").arg(e.value(QStringLiteral("send")).line));
        }
        // Catches a missing send key and one with nothing but commas, for which the loop above
        // never ran.
        if (!ep.pcd01 && !ep.pcd04)
            return fail(QStringLiteral("[%1]: send names what it receives: pcd-01, pcd-04 or both").arg(it.key()));
        ep.application = e.value(QStringLiteral("application")).text;
        ep.facility = e.value(QStringLiteral("facility")).text;
        ep.caFile = fileOf(e.value(QStringLiteral("ca")).text);
        ep.certFile = fileOf(e.value(QStringLiteral("cert")).text);
        ep.keyFile = fileOf(e.value(QStringLiteral("key")).text);
        // Three forms pass: no TLS file at all, a ca alone, or a ca with both certificate and key.
        // A certificate without its key, a key without its certificate, or the pair without a ca
        // is refused.
        if (ep.certFile.isEmpty() != ep.keyFile.isEmpty() || (!ep.certFile.isEmpty() && ep.caFile.isEmpty()))
            return fail(QStringLiteral("[%1]: a client certificate goes with its key and a ca").arg(it.key()));
        // The TLS library opens these at each connection, on the gateway's one
        // thread: a FIFO or a device among them would stop every endpoint.
        for (const QString& f : {ep.caFile, ep.certFile, ep.keyFile}) {
            // A file that was not set is skipped, as all three are optional at this point.
            const QString problem = f.isEmpty() ? QString() : RegularFileProblem(f);
            if (!problem.isEmpty())
                return fail(QStringLiteral("[%1]: %2: %3").arg(it.key(), f, problem));
        }
        // The key file alone has to pass this second test, after the regular-file test it shares
        // with the other two.
        if (!ep.keyFile.isEmpty()) {
            const QString problem = PrivateFileProblem(ep.keyFile);
            if (!problem.isEmpty())
                return fail(QStringLiteral("[%1]: %2: %3").arg(it.key(), ep.keyFile, problem));
        }
        c.endpoints.push_back(ep);
    }
    if (c.endpoints.empty())
        return fail(QStringLiteral("no [endpoint.NAME] group: the gateway would send nothing"));
    // The only place where config is set; c is given away here and must not be used after it.
    result.config = std::move(c);
    return result;
}

} // namespace nimbrel::config
