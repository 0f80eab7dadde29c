/*
 * Reads a station's configuration on top of the ward's reader and derives from it what the station
 * needs to connect and to serve browsers. ReadStationConfig checks the station's own keys, which
 * the ward's reader hands over unexamined in extra. The other functions read extra again on
 * demand, so they count on a configuration that has passed those checks. A refusal names the file
 * and a line, and leaves no configuration behind.
 */
#include "config/StationConfig.h"

#include "config/RegularFile.h"
#include "protocol/WardProtocol.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <optional>
#include <utility>

namespace nimbrel::config {

QString StationConfigPath() { return ConfigFilePath("NIMBREL_STATION_CONF", QStringLiteral("station.conf")); }

namespace {
const QString kPrefix = QStringLiteral("prefix");
const QString kBridge = QStringLiteral("bridge");
const QString kName = QStringLiteral("name");
const QString kDeviation = QStringLiteral("deviation");
const QString kDeviationMin = QStringLiteral("deviation_min");
const QString kWeb = QStringLiteral("web");
const QString kWebCert = QStringLiteral("web_cert");
const QString kWebKey = QStringLiteral("web_key");
const QString kUsers = QStringLiteral("users");

// The key's whole number within [least, most], or none.
std::optional<int> Within(const WardConfig& config, const QString& key, int least, int most)
{
    // A key that is absent reads as empty text, which toInt refuses, so absent and malformed both
    // give none; callers that must tell them apart ask extra.contains first.
    bool ok = false;
    const int n = config.extra.value(key).text.trimmed().toInt(&ok);
    return ok && n >= least && n <= most ? std::optional<int>(n) : std::nullopt;
}

bool IsTopicName(const QString& topic)
{
    // MQTT carries a topic behind a two-byte length, hence the limit of 65535, counted in UTF-8
    // bytes and not in characters; it also forbids NUL in a topic.
    return !topic.isEmpty() && !topic.contains(u'+') && !topic.contains(u'#') && !topic.contains(QChar(0)) &&
           topic.toUtf8().size() <= 65535;
}

QString Refusal(const QString& path, const IniValue& value, const QString& why)
{
    return QStringLiteral("nimbrel-station: %1: %2: %3").arg(path).arg(value.line).arg(why);
}
} // namespace

// Each check below sets the error and resets the configuration together, so a caller finds one or
// the other. The checks stop at the first problem, with the prefix last because its absence ends
// the function early.
WardConfigRead ReadStationConfig(const QString& path)
{
    WardConfigRead read = ReadWardConfig(
        path, WardRole::Station, {kPrefix, kBridge, kName, kDeviation, kDeviationMin, kWeb, kWebCert, kWebKey, kUsers},
        QStringLiteral("station"));
    if (!read.config)
        return read;
    // Run here for its error alone, so that a bad web setting stops the start; the parsed address
    // and paths are dropped, and ReadStationWeb gives them again to whoever needs them.
    if (const StationWebRead web = ReadStationWeb(*read.config, path); !web.error.isEmpty()) {
        read.error = web.error;
        read.config.reset();
        return read;
    }
    for (const auto& [key, most] : {std::pair{kDeviation, 100}, std::pair{kDeviationMin, 60}}) {
        // Only a key that is present can be refused; an absent one is left for StationDeviation to
        // fill with its default.
        if (read.config->extra.contains(key) && !Within(*read.config, key, 1, most)) {
            read.error = Refusal(path, read.config->extra.value(key),
                                 QStringLiteral("%1: a whole number from 1 to %2").arg(key).arg(most));
            read.config.reset();
            return read;
        }
    }
    if (read.config->extra.contains(kBridge)) {
        const QStringList topics = StationBridgeTopics(*read.config);
        // A bridge key with nothing after it gives an empty list, on which all_of would be true,
        // so emptiness is tested apart.
        if (topics.isEmpty() || !std::all_of(topics.begin(), topics.end(), IsTopicName)) {
            read.error = Refusal(path, read.config->extra.value(kBridge),
                                 QStringLiteral("bridge: topics without wildcards, separated by spaces"));
            read.config.reset();
            return read;
        }
    }
    if (read.config->extra.contains(kName)) {
        const IniValue name = read.config->extra.value(kName);
        if (!protocol::IsValidName(name.text)) {
            read.error = Refusal(path, name, QStringLiteral("name: letters, digits, - and _, 1 to 64 of them"));
            read.config.reset();
            return read;
        }
    }
    if (!read.config->extra.contains(kPrefix))
        return read;
    const IniValue prefix = read.config->extra.value(kPrefix);
    QStringList levels = prefix.text.split(QLatin1Char('/'));
    // "site/4west/" splits into "site", "4west" and "", and taking the empty last part off leaves
    // the names to check. "site" alone gives one part and fails on the size, before takeLast runs.
    // The order matters: the names are checked only after the last part is gone.
    const bool endsWithSlash = levels.size() > 1 && levels.takeLast().isEmpty();
    const bool names =
        std::all_of(levels.begin(), levels.end(), [](const QString& l) { return protocol::IsValidName(l); });
    if (!endsWithSlash || !names) {
        read.error = Refusal(path, prefix, QStringLiteral("prefix: names joined and ended by '/', as site/4west/"));
        read.config.reset();
    }
    return read;
}

DeviationTolerance StationDeviation(const WardConfig& config)
{
    DeviationTolerance t;
    // Out of range or absent, the value falls back to the default that DeviationTolerance starts
    // with.
    t.percent = Within(config, kDeviation, 1, 100).value_or(t.percent);
    t.minutes = Within(config, kDeviationMin, 1, 60).value_or(t.minutes);
    return t;
}

std::vector<StationSubscription> StationSubscriptions(const WardConfig& config)
{
    const QByteArray prefix = config.extra.value(kPrefix).text.toUtf8();
    // The wildcard stands where a bed's name would, so one filter covers the ward's beds and a new
    // bed needs no change here.
    const auto of = [&](const char* kind, int qos) {
        return StationSubscription{prefix + protocol::BedTopic(config.ward, QStringLiteral("+"), kind), qos};
    };
    std::vector<StationSubscription> all{of(protocol::kEvent, protocol::kQosEvent), of(protocol::kStatus, 0),
                                         of(protocol::kState, 0), of(protocol::kTrend, 0)};
    // Taken as written, without the prefix: the file gives these topics in full.
    for (const QString& topic : StationBridgeTopics(config))
        all.push_back({topic.toUtf8(), 0});
    return all;
}

QStringList StationBridgeTopics(const WardConfig& config)
{
    // SkipEmptyParts lets several spaces stand between topics without yielding an empty one.
    return config.extra.value(kBridge).text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QString StationName(const WardConfig& config, const QString& host, const QString& historyFolder)
{
    if (QString name = config.extra.value(kName).text; !name.isEmpty())
        return name;
    QString safe;
    // Replaced one character at a time, so "desk.local" becomes "desk_local". Different hosts can
    // end up alike here; the digest of the folder is added after it.
    for (QChar c : host.left(32))
        safe += protocol::IsValidName(QString(c)) ? c : QChar(u'_');
    if (safe.isEmpty())
        safe = QStringLiteral("desk");
    // Made absolute and cleaned first, so that "history" and "history/" give the same digest. A
    // change in this normalisation would change the station's name, and with it the client id its
    // broker session hangs on.
    const QByteArray folder = QDir::cleanPath(QDir(historyFolder).absolutePath()).toUtf8();
    // The hash only tells folders apart. With 32 characters of host, a dash and 8 hex digits the
    // name is at most 41 long, within the 64 a configured name may have.
    const QByteArray digest = QCryptographicHash::hash(folder, QCryptographicHash::Sha1).toHex().left(8);
    return safe + QLatin1Char('-') + QString::fromLatin1(digest);
}

QByteArray StationClientId(const QString& ward, const QString& name)
{
    return QStringLiteral("nimbrel-station-%1-%2").arg(ward, name).toUtf8();
}

StationWebRead ReadStationWeb(const WardConfig& config, const QString& path)
{
    StationWebRead read;
    if (!config.extra.contains(kWeb))
        return read;
    // The line named is that of web, even when the problem lies with another key, since that key
    // may be absent and have no line; its name or file goes into the text instead.
    const auto refuse = [&](const QString& key, const QString& why) {
        read.error = Refusal(path, config.extra.value(kWeb), QStringLiteral("%1: %2").arg(key, why));
        return read;
    };
    const QString text = config.extra.value(kWeb).text;
    // The last colon, as an IPv6 address holds colons itself: "[fd00::2]:8443" splits into
    // "[fd00::2]" and "8443", and the brackets come off before the address is parsed.
    const qsizetype colon = text.lastIndexOf(u':');
    QString host = text.left(colon);
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    bool portOk = false;
    const uint port = text.mid(colon + 1).toUInt(&portOk);
    StationWeb web;
    // Without a colon the whole text would serve as both host and port, so that case is refused
    // first. setAddress takes literal addresses only and looks up no host name.
    if (colon < 0 || !web.address.setAddress(host) || !portOk || port < 1 || port > 65535)
        return refuse(kWeb, QStringLiteral("an address and a port, as 10.0.4.2:8443 or [fd00::2]:8443"));
    web.port = static_cast<quint16>(port);

    const QDir folder = QFileInfo(path).absoluteDir();
    for (const auto& [key, file] :
         {std::pair{kWebCert, &web.certFile}, {kWebKey, &web.keyFile}, {kUsers, &web.usersFile}}) {
        const QString value = config.extra.value(key).text;
        // Covers a key that is absent as well as one left empty.
        if (value.isEmpty())
            return refuse(key, QStringLiteral("needed with web"));
        *file = QDir::cleanPath(folder.absoluteFilePath(value));
    }
    for (const QString* file : {&web.certFile, &web.keyFile}) {
        if (const QString problem = RegularFileProblem(*file); !problem.isEmpty())
            return refuse(*file, problem);
    }
    // Comes after the test that the key is a regular file, so a missing key is reported as such
    // and not as a question of permissions.
    if (const QString problem = PrivateFileProblem(web.keyFile); !problem.isEmpty())
        return refuse(web.keyFile, problem);
    read.web = web;
    return read;
}

} // namespace nimbrel::config
