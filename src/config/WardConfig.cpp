/*
 * Finds and reads the configuration shared by bedside, station and gateway, and refuses it at the
 * first thing wrong. ReadWardConfig opens the file, parses it with IniFile, then checks keys,
 * names, TLS files, ports and password in that order, filling a local WardConfig on the way. The
 * result receives that configuration only at the very end, so a refusal carries an error and no
 * settings. Keys that belong to one role alone are passed on in extra for that role's own reader
 * to check.
 */
#include "config/WardConfig.h"

#include "config/BrokerList.h"
#include "config/RegularFile.h"

#include "protocol/WardProtocol.h"

#include "res/Texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace nimbrel::config {

namespace {
constexpr qint64 kMaxConfigBytes = 64 * 1024;
constexpr int kPlainPort = 1883;
constexpr int kTlsPort = 8883;

// Accepted for every role; a key outside this list must come in through extraKeys, or as bed for a
// bedside, or the file is refused.
const QStringList& CommonKeys()
{
    static const QStringList keys{QStringLiteral("broker"),   QStringLiteral("port"),     QStringLiteral("ward"),
                                  QStringLiteral("username"), QStringLiteral("password"), QStringLiteral("ca"),
                                  QStringLiteral("cert"),     QStringLiteral("key")};
    return keys;
}

QString Value(const IniGroup& group, const char* key) { return group.value(QLatin1String(key)).text; }

int Line(const IniGroup& group, const char* key) { return group.value(QLatin1String(key)).line; }
} // namespace

QString ConfigFilePath(const char* variable, const QString& fileName)
{
    QString explicitPath = qEnvironmentVariable(variable);
    if (!explicitPath.isEmpty())
        return explicitPath;
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The XDG rules have a relative path ignored; taking it would make the file found depend on
    // the working directory.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/nimbrel/") + fileName;
}

QString WardConfigPath() { return ConfigFilePath("NIMBREL_WARD_CONF", QStringLiteral("ward.conf")); }

QString PrivateFileProblem(const QString& path)
{
    // stat follows a symbolic link, so the mode judged is that of the file it points to.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return text::WardFileMissing();
    // Read permission for the group or for others is what counts: 0640 is refused and shown as
    // "640", in octal, while 0600 passes.
    if ((st.st_mode & (S_IRGRP | S_IROTH)) != 0)
        return text::WardFileNotPrivate().arg(st.st_mode & 0777, 3, 8, QLatin1Char('0'));
    return {};
}

WardConfigRead ReadWardConfig(const QString& path, WardRole role, const QStringList& extraKeys,
                              const QString& groupName)
{
    WardConfigRead result;
    // The two texts go in through one arg call, so a "%1" inside the path or the problem is not
    // taken for a place to fill.
    auto fail = [&](const QString& problem) {
        const QString refused = role == WardRole::Station   ? text::StationConfigRefused()
                                : role == WardRole::Gateway ? text::GatewayConfigRefused()
                                                            : text::WardConfigRefused();
        result.error = refused.arg(path, problem);
        return result;
    };
    auto failAt = [&](int line, const QString& problem) {
        return fail(QStringLiteral("%1: %2").arg(line).arg(problem));
    };

    QFile file;
    if (const QString problem = OpenRegularFile(path, file); !problem.isEmpty())
        return fail(problem);
    // One byte more than the limit is asked for: a file of exactly 65536 bytes passes, while a
    // larger one shows itself by the extra byte without being read whole.
    const QByteArray bytes = file.read(kMaxConfigBytes + 1);
    if (bytes.size() > kMaxConfigBytes)
        return fail(text::WardConfigTooLarge());

    const IniFile ini = IniFile::Parse(bytes);
    if (!ini.ok())
        return fail(ini.error);
    if (!ini.groups.contains(groupName))
        return fail(text::WardConfigNoGroup().arg(groupName));
    // On a const map operator[] returns a copy and inserts nothing; binding it to a const
    // reference keeps that copy alive to the end of the function.
    const IniGroup& group = ini.groups[groupName];

    QStringList known = CommonKeys() + extraKeys;
    // For a station or a gateway, bed stays unknown, so a bedside's file used there by mistake is
    // refused at that line.
    if (role == WardRole::Bedside)
        known << QStringLiteral("bed");
    // A misspelt key is refused here and not silently ignored. The map is sorted by key, so with
    // several unknown ones the first by name is reported, not the first in the file.
    for (auto it = group.cbegin(); it != group.cend(); ++it) {
        if (!known.contains(it.key()))
            return failAt(it.value().line, text::WardConfigUnknownKey().arg(it.key(), groupName));
    }

    WardConfig config;
    BrokerSettings& broker = config.broker;
    if (!group.contains(QStringLiteral("broker")))
        return fail(text::WardConfigMissing().arg(QStringLiteral("broker"), groupName));
    const std::optional<QList<mqtt::BrokerAddress>> addresses = ParseBrokerList(Value(group, "broker"));
    if (!addresses)
        return failAt(Line(group, "broker"), text::WardConfigBadBroker());
    broker.addresses = *addresses;

    const char* names[] = {"ward", "bed"};
    for (const char* name : names) {
        if (role != WardRole::Bedside && QLatin1String(name) == QLatin1String("bed"))
            continue;
        const QString value = Value(group, name);
        // A missing key has no line to name, hence fail; a bad value has one, hence failAt.
        if (!group.contains(QLatin1String(name)))
            return fail(text::WardConfigMissing().arg(QLatin1String(name), groupName));
        if (!protocol::IsValidName(value))
            return failAt(Line(group, name), text::WardConfigBadName().arg(QLatin1String(name), value));
    }
    config.ward = Value(group, "ward");
    config.bed = Value(group, "bed");

    const QDir folder = QFileInfo(path).absoluteDir();
    auto filePath = [&](const char* key) {
        const QString value = Value(group, key);
        // Relative names start from the configuration file's folder, not the working directory:
        // "ca.crt" in /etc/nimbrel/ward.conf is /etc/nimbrel/ca.crt. An empty value stays empty,
        // as resolving it would give the folder itself.
        return value.isEmpty() ? value : QDir::cleanPath(folder.absoluteFilePath(value));
    };
    broker.caFile = filePath("ca");
    broker.certFile = filePath("cert");
    broker.keyFile = filePath("key");
    // True when just one of the two is given; the line named is that of the one present.
    if (broker.certFile.isEmpty() != broker.keyFile.isEmpty())
        return failAt(Line(group, broker.certFile.isEmpty() ? "key" : "cert"), text::WardConfigCertWithoutKey());
    if (!broker.certFile.isEmpty() && broker.caFile.isEmpty())
        return failAt(Line(group, "cert"), text::WardConfigCertWithoutCa());
    for (const char* key : {"ca", "cert", "key"}) {
        const QString file = filePath(key);
        // Tried now, so that a wrong path is refused at its line before any connection is
        // attempted.
        const QString problem = file.isEmpty() ? QString() : RegularFileProblem(file);
        if (!problem.isEmpty())
            return failAt(
                Line(group, key),
                QStringLiteral("%1: %2").arg(text::WardConfigFileUnreadable().arg(QLatin1String(key), file), problem));
    }
    if (!broker.keyFile.isEmpty()) {
        const QString problem = PrivateFileProblem(broker.keyFile);
        if (!problem.isEmpty())
            return failAt(Line(group, "key"), text::WardKeyNotPrivate().arg(broker.keyFile, problem));
    }

    // Decided only after the TLS files are in broker; a port key then replaces this default,
    // whichever it was.
    int defaultPort = broker.UsesTls() ? kTlsPort : kPlainPort;
    if (group.contains(QStringLiteral("port"))) {
        bool ok = false;
        const int port = Value(group, "port").toInt(&ok);
        if (!ok || port < 1 || port > 65535)
            return failAt(Line(group, "port"), text::WardConfigBadPort());
        defaultPort = port;
    }
    for (mqtt::BrokerAddress& address : broker.addresses)
        if (address.port == 0)
            address.port = defaultPort;

    broker.username = Value(group, "username");
    broker.password = Value(group, "password");
    // Asked of the key and not of its value, so even an empty password needs a username and a
    // private file. Without a password the file may be readable by others.
    if (group.contains(QStringLiteral("password"))) {
        if (broker.username.isEmpty())
            return failAt(Line(group, "password"), text::WardConfigPasswordWithoutUser());
        const QString problem = PrivateFileProblem(path);
        if (!problem.isEmpty())
            return fail(text::WardConfigPasswordNotPrivate().arg(problem, path));
    }

    // Only keys the file gives are copied, so extra.contains means "was set"; the line goes with
    // the value, for the refusals of the role's reader.
    for (const QString& key : extraKeys)
        if (group.contains(key))
            config.extra.insert(key, group[key]);
    result.config = std::move(config);
    return result;
}

} // namespace nimbrel::config
