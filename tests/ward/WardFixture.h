#pragma once
// A ward's broker as the shipped example sets it up (docs/mosquitto.acl):
// users made with mosquitto_passwd, each login the client id it is bound to,
// the station reading every bed, each bed writing under its own topic alone;
// and the ward.conf of a bed.
#include "support/TestBroker.h"

#include <QFile>
#include <QString>
#include <QTest>

#include <sys/stat.h>

namespace nimbrel::testing {

inline constexpr int kWardWaitMs = 15000; // a bound, left as soon as the message is there

// The logins of the example ACL: each the client id its program uses.
inline QString BedLogin(const QString& bed) { return QStringLiteral("nimbrel-4west-") + bed; }
inline const QString kStationUser = QStringLiteral("nimbrel-station-4west-desk1");

inline void SetUpWardBroker(TestBroker& broker)
{
    broker.AddUser(kStationUser, "station-pw");
    broker.AddUser(BedLogin("12"), "pw-12");
    broker.AddUser(BedLogin("13"), "pw-13");
    // The ACL shipped with the program, as it is.
    QFile acl(QStringLiteral(NIMBREL_SOURCE_DIR "/docs/mosquitto.acl"));
    if (!acl.open(QIODevice::ReadOnly))
        qFatal("docs/mosquitto.acl cannot be read");
    broker.SetAcl(QString::fromUtf8(acl.readAll()));
}

inline QStringList StationLogin() { return {"-u", kStationUser, "-P", "station-pw"}; }

// A private ward.conf for bed `bed` of ward 4west logging in as bed `user`.
inline QString WriteWardConf(const QString& folder, const TestBroker& broker, const QString& bed, const QString& user)
{
    const QString path = folder + QStringLiteral("/ward.conf");
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(QStringLiteral(
                "[ward]\nbroker = 127.0.0.1\nport = %1\nward = 4west\nbed = %2\nusername = %3\npassword = pw-%4\n")
                .arg(broker.Port())
                .arg(bed, BedLogin(user), user)
                .toUtf8());
    f.close();
    ::chmod(QFile::encodeName(path).constData(), 0600);
    return path;
}

inline QList<ReceivedMessage> Kind(const QList<ReceivedMessage>& all, const QString& kind)
{
    QList<ReceivedMessage> out;
    for (const ReceivedMessage& m : all)
        if (m.topic.endsWith(u'/' + kind))
            out << m;
    return out;
}

} // namespace nimbrel::testing
