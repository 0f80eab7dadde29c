// station.conf through the ward's reader: the [station] group, its place,
// and the refusals a bedside's file has too.
#include "config/StationConfig.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace nimbrel::config;

namespace {
// Puts `text` into station.conf in `dir` and sets its mode explicitly, so the umask of the machine
// has no say in what the reader sees. The name is fixed and the file truncated: a second call in
// the same folder replaces the first file, while a config read before keeps its values.
QString Write(const QTemporaryDir& dir, const QByteArray& text, QFile::Permissions mode)
{
    const QString path = dir.filePath("station.conf");
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text);
    f.close();
    QFile::setPermissions(path, mode);
    return path;
}
constexpr QFile::Permissions kPrivate = QFile::ReadOwner | QFile::WriteOwner;
// 0644 against the 0600 above. The reader refuses this mode for a station.conf that holds a
// password, and for the web key.
constexpr QFile::Permissions kShared = kPrivate | QFile::ReadGroup | QFile::ReadOther;
} // namespace

// QTest runs the private slots in the order they are declared, and calls a slot once for each row
// of its `_data` partner. Each slot that needs files makes its own temporary folder, so none
// depends on what another wrote.
class StationConfigTest : public QObject {
    Q_OBJECT
private slots:
    void readsTheStationGroup()
    {
        QTemporaryDir dir;
        const auto read = ReadStationConfig(
            Write(dir, "[station]\nbroker = 127.0.0.1\nward = 4west\nusername = desk\npassword = pw\n", kPrivate));
        QVERIFY2(read.config, qPrintable(read.error));
        QCOMPARE(read.config->ward, QStringLiteral("4west"));
        // The file names no port: MQTT's usual 1883 is filled in.
        QCOMPARE(read.config->broker.addresses.at(0).port, 1883);
        QCOMPARE(read.config->broker.password, QStringLiteral("pw"));
        // Overwrites the station.conf read above, but `read` is still asked for its tolerance
        // below. Spaces around the equals sign are optional, and this text has both forms.
        const auto bridged =
            ReadStationConfig(Write(dir, "[station]\nbroker=h\nward=4west\nprefix = site/a-1/\n", kPrivate));
        QVERIFY2(bridged.config, qPrintable(bridged.error));
        // A drip's tolerance against its order: 25 % for 2 min unless the file says otherwise.
        QCOMPARE(StationDeviation(*read.config).percent, 25);
        QCOMPARE(StationDeviation(*read.config).minutes, 2);
        const auto tolerant =
            ReadStationConfig(Write(dir, "[station]\nbroker=h\nward=w\ndeviation = 40\ndeviation_min=5\n", kPrivate));
        QVERIFY2(tolerant.config, qPrintable(tolerant.error));
        QCOMPARE(StationDeviation(*tolerant.config).percent, 40);
        QCOMPARE(StationDeviation(*tolerant.config).minutes, 5);
    }

    // Only events are queued for an absent station; each kind under the bridge's prefix.
    void subscriptions_data()
    {
        // `prefix` is what must stand before each bed filter, empty on the ward's own broker;
        // `bridges` are the topics the reader must find in the `bridge` key.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("prefix");
        QTest::addColumn<QStringList>("bridges");
        QTest::newRow("the ward's broker")
            << QByteArray("[station]\nbroker=h\nward=4west\n") << QByteArray() << QStringList();
        QTest::newRow("behind a bridge") << QByteArray("[station]\nbroker=h\nward=4west\nprefix = site/a-1/\n")
                                         << QByteArray("site/a-1/") << QStringList();
        // Two topics in one value, with two spaces between them: the gap must not yield an empty
        // topic. The second lies outside the prefix.
        QTest::newRow("behind bridges it watches")
            << QByteArray("[station]\nbroker=h\nward=4west\nprefix = site/a-1/\nbridge = site/a-1/up  "
                          "$SYS/broker/connection/b/state\n")
            << QByteArray("site/a-1/") << QStringList{"site/a-1/up", "$SYS/broker/connection/b/state"};
    }

    void subscriptions()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, prefix);
        QFETCH(QStringList, bridges);
        QTemporaryDir dir;
        const auto read = ReadStationConfig(Write(dir, text, kPrivate));
        QVERIFY2(read.config, qPrintable(read.error));
        QStringList got;
        // Each subscription becomes one string of filter and QoS, so a single comparison checks
        // content, order and count. Behind the bridge the first is
        // "site/a-1/nimbrel/v1/4west/bed/+/event 1".
        for (const StationSubscription& s : StationSubscriptions(*read.config))
            got << QStringLiteral("%1 %2").arg(QString::fromUtf8(s.filter)).arg(s.qos);
        const QString p = QString::fromUtf8(prefix);
        QStringList want{p + "nimbrel/v1/4west/bed/+/event 1", p + "nimbrel/v1/4west/bed/+/status 0",
                         p + "nimbrel/v1/4west/bed/+/state 0", p + "nimbrel/v1/4west/bed/+/trend 0"};
        // Bridge topics follow the four bed filters and are taken as the file writes them, without
        // the prefix put in front.
        for (const QString& b : bridges)
            want << b + " 0";
        QCOMPARE(got, want);
        QCOMPARE(StationBridgeTopics(*read.config), bridges);
    }

    void refusals_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("shared");
        QTest::addColumn<QString>("expected");
        // The one row written with the shared mode. Its text is otherwise acceptable, so the
        // refusal can only come from the mode.
        QTest::newRow("a password others may read")
            << QByteArray("[station]\nbroker=h\nward=w\nusername=u\npassword=p\n") << true << "other users may read it";
        QTest::newRow("a bedside's group") << QByteArray("[ward]\nbroker=h\nward=w\n") << false << "no [station] group";
        QTest::newRow("a bed in a station")
            << QByteArray("[station]\nbroker=h\nward=w\nbed=1\n") << false << "\"bed\" is not a key of [station]";
        QTest::newRow("a ward that is a path") << QByteArray("[station]\nbroker=h\nward=../w\n") << false << "3: ward";
        QTest::newRow("no ward") << QByteArray("[station]\nbroker=h\n") << false
                                 << "\"ward\" is missing from [station]";
        QTest::newRow("a prefix with a wildcard")
            << QByteArray("[station]\nbroker=h\nward=w\nprefix=site/+/\n") << false << "4: prefix";
        QTest::newRow("a bridge topic that is a filter")
            << QByteArray("[station]\nbroker=h\nward=w\nbridge=site/+/state\n") << false << "4: bridge";
        QTest::newRow("no bridge topic") << QByteArray("[station]\nbroker=h\nward=w\nbridge=\n") << false
                                         << "4: bridge";
        QTest::newRow("a deviation of no percent") << QByteArray("[station]\nbroker=h\nward=w\ndeviation=0\n") << false
                                                   << "4: deviation: a whole number from 1 to 100";
        // 1440 minutes are 24 hours.
        QTest::newRow("a deviation of a day")
            << QByteArray("[station]\nbroker=h\nward=w\ndeviation_min=1440\n") << false << "4: deviation_min";
        QTest::newRow("web without its port")
            << QByteArray("[station]\nbroker=h\nward=w\nweb=127.0.0.1\n") << false << "4: web: an address and a port";
        QTest::newRow("web on a name, not an address")
            << QByteArray("[station]\nbroker=h\nward=w\nweb=ward.example:8443\n") << false << "4: web: an address";
        QTest::newRow("web on port 0") << QByteArray("[station]\nbroker=h\nward=w\nweb=127.0.0.1:0\n") << false
                                       << "4: web: an address";
        // What is missing has no line of its own, so the refusal carries the line of `web`, which
        // made it necessary.
        QTest::newRow("web without its certificate")
            << QByteArray("[station]\nbroker=h\nward=w\nweb=127.0.0.1:8443\nweb_key=k\nusers=u\n") << false
            << "4: web_cert: needed with web";
        QTest::newRow("web without its users")
            << QByteArray("[station]\nbroker=h\nward=w\nweb=[::1]:8443\nweb_cert=c\nweb_key=k\n") << false
            << "4: users: needed with web";
        // The key file k does not exist either, so the message has to name the certificate, not
        // just any absent file.
        QTest::newRow("web with a certificate not there")
            << QByteArray("[station]\nbroker=h\nward=w\nweb=127.0.0.1:8443\nweb_cert=none.crt\nweb_key=k\nusers=u\n")
            << false << "none.crt";
        // The prefix is joined to the filters as it stands: "site" would give "sitenimbrel/v1/..."
        // and match nothing the bridge forwards.
        QTest::newRow("a prefix without its slash")
            << QByteArray("[station]\nbroker=h\nward=w\nprefix=site\n") << false << "4: prefix";
    }

    void refusals()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, shared);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const auto read = ReadStationConfig(Write(dir, text, shared ? kShared : kPrivate));
        QVERIFY(!read.config);
        QVERIFY2(read.error.startsWith("nimbrel-station: ") && read.error.contains(expected), qPrintable(read.error));
        // The first row's password is the single letter p, so "=p" would show up if the message
        // quoted the offending line.
        QVERIFY2(!read.error.contains("=p"), "a secret in the message");
    }

    void web()
    {
        QTemporaryDir dir;
        // The files only have to exist: "PEM" is no certificate, and reading the configuration
        // does not parse it.
        for (const char* name : {"web.crt", "web.key"}) {
            QFile f(dir.filePath(QLatin1String(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("PEM\n");
        }
        QFile::setPermissions(dir.filePath("web.key"), kPrivate);
        const QByteArray text = "[station]\nbroker=h\nward=w\nweb = [::1]:8443\nweb_cert = web.crt\nweb_key = web.key\n"
                                "users = users\n";
        // The path is kept because ReadStationWeb needs it to resolve the relative names.
        const QString path = Write(dir, text, kPrivate);
        const auto read = ReadStationConfig(path);
        QVERIFY2(read.config, qPrintable(read.error));
        const StationWebRead web = ReadStationWeb(*read.config, path);
        QVERIFY2(web.web, qPrintable(web.error));
        QCOMPARE(web.web->address, QHostAddress(QStringLiteral("::1")));
        QCOMPARE(web.web->port, quint16{8443});
        // Relative names from station.conf's folder; the users file may not exist yet.
        QCOMPARE(web.web->certFile, dir.filePath("web.crt"));
        QCOMPARE(web.web->keyFile, dir.filePath("web.key"));
        QCOMPARE(web.web->usersFile, dir.filePath("users"));

        const auto none = ReadStationConfig(Write(dir, "[station]\nbroker=h\nward=w\n", kPrivate));
        QVERIFY(none.config);
        QVERIFY(!ReadStationWeb(*none.config, path).web); // off unless asked for

        // Only the key's mode changes. station.conf is private again and has the text accepted
        // above, so this refusal is the key's, and it comes from ReadStationConfig already.
        QFile::setPermissions(dir.filePath("web.key"), kShared);
        const auto shared = ReadStationConfig(Write(dir, text, kPrivate));
        QVERIFY(!shared.config);
        QVERIFY2(shared.error.contains("web.key"), qPrintable(shared.error));
    }

    void itsPlace()
    {
        // Only the path is computed here; no file needs to be there. The variable gives the whole
        // path, whereas XDG_CONFIG_HOME gives a folder to which nimbrel/station.conf is added.
        qputenv("NIMBREL_STATION_CONF", "/etc/nimbrel/station.conf");
        QCOMPARE(StationConfigPath(), QStringLiteral("/etc/nimbrel/station.conf"));
        qunsetenv("NIMBREL_STATION_CONF");
        qputenv("XDG_CONFIG_HOME", "/home/n/.cfg");
        QCOMPARE(StationConfigPath(), QStringLiteral("/home/n/.cfg/nimbrel/station.conf"));
    }

    // Two stations of one broker never share a client id, and one keeps its own across runs.
    void names()
    {
        QTemporaryDir dir;
        const auto plain = ReadStationConfig(Write(dir, "[station]\nbroker=h\nward=4west\n", kPrivate));
        QVERIFY2(plain.config, qPrintable(plain.error));
        // Without a `name` key the name is made from the host, its space and dot turned into
        // underscores, and a suffix that depends on the data folder.
        const QString a = StationName(*plain.config, "desk 2.local", "/home/n/.local/share/nimbrel-station");
        QVERIFY2(a.startsWith("desk_2_local-"), qPrintable(a));
        // A trailing slash is still the same folder and must give the same name, or the station
        // would return under another client id and miss the events queued for it.
        QCOMPARE(StationName(*plain.config, "desk 2.local", "/home/n/.local/share/nimbrel-station/"), a);
        // Two users on one host differ only in their folder. With equal ids the broker would drop
        // one connection whenever the other came up.
        QVERIFY(StationName(*plain.config, "desk 2.local", "/home/m/.local/share/nimbrel-station") != a);
        QCOMPARE(StationClientId("4west", a), ("nimbrel-station-4west-" + a).toUtf8());

        const auto named = ReadStationConfig(Write(dir, "[station]\nbroker=h\nward=4west\nname = desk-1\n", kPrivate));
        QVERIFY2(named.config, qPrintable(named.error));
        QCOMPARE(StationName(*named.config, "any", "/any"), QStringLiteral("desk-1"));
        // A name from the file is refused, not repaired as the host's is.
        for (const QByteArray& bad : {QByteArray("desk 1"), QByteArray("desk/1"), QByteArray("a+b")}) {
            const auto refused =
                ReadStationConfig(Write(dir, "[station]\nbroker=h\nward=4west\nname = " + bad + "\n", kPrivate));
            QVERIFY2(!refused.config, bad.constData());
            QVERIFY2(refused.error.contains(": 4: name:"), qPrintable(refused.error));
        }
    }
};

// Runs on a QCoreApplication, so no display is needed. The moc include has to follow, as the
// Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(StationConfigTest)
#include "StationConfigTest.moc"
