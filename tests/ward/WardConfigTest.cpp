// ward.conf as a ward's administrator writes it, and as it goes wrong: every
// refusal names the file and the line, and nothing half-read is ever used.
#include "config/WardConfig.h"
#include "config/StationConfig.h"
#include "protocol/WardProtocol.h"
#include "support/FifoConfig.h"

#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace nimbrel::config;
using nimbrel::mqtt::BrokerAddress;
using nimbrel::protocol::IsValidName;

namespace {
// Writes `text` as ward.conf in `dir` and returns its path; a second call in the same folder
// replaces the file. The mode is set after closing, so it is exactly the one asked for whatever
// the umask. It defaults to 0600 because a file holding a password is refused once group or others
// may read it.
QString Write(const QTemporaryDir& dir, const QByteArray& text, int mode = 0600)
{
    const QString path = dir.filePath(QStringLiteral("ward.conf"));
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text);
    f.close();
    ::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode));
    return path;
}
} // namespace

// Each slot that reads a configuration lays out its own temporary folder and passes the path
// explicitly, so the environment variables changed in whereItIsLookedFor do not reach it. A read
// gives either a `config` or an `error`, and the slots check which one before looking inside.
class WardConfigTest : public QObject {
    Q_OBJECT
private slots:
    void readsAWholeFile()
    {
        QTemporaryDir dir;
        Write(dir, "", 0600);
        // Opening for writing creates the empty file, and the temporary QFile closes it again at
        // the end of the statement. The read below has to succeed with these empty files, so it
        // depends on their presence and not on certificates inside them.
        QFile(dir.filePath("ca.crt")).open(QIODevice::WriteOnly);
        QFile(dir.filePath("bed.crt")).open(QIODevice::WriteOnly);
        QFile key(dir.filePath("bed.key"));
        key.open(QIODevice::WriteOnly);
        // The key must be private to its owner, or the whole configuration is refused, as
        // keyFileMustBePrivate shows.
        key.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        // The password holds an equals sign and outer spaces: only the first "=" on the line
        // separates key from value, and the quotes are dropped while the spaces within them stay.
        // The key under [elsewhere] would be refused as unknown if it stood under [ward].
        const QString path = Write(dir, "# the ward's broker\n"
                                        "[ward]\n"
                                        "broker = broker.ward.example\n"
                                        "ward = 4west\n"
                                        "bed = 12_a\n"
                                        "username = bed-12\n"
                                        "password = \" s3cret=with spaces \"\n"
                                        "ca = ca.crt\n"
                                        "cert = bed.crt\n"
                                        "key = bed.key\n"
                                        "; other programs' groups are left alone\n"
                                        "[elsewhere]\n"
                                        "anything = goes\n");
        const WardConfigRead read = ReadWardConfig(path, WardRole::Bedside);
        QVERIFY2(read.config, qPrintable(read.error));
        QCOMPARE(read.config->ward, QStringLiteral("4west"));
        QCOMPARE(read.config->bed, QStringLiteral("12_a"));
        const BrokerSettings& b = read.config->broker;
        QCOMPARE(b.addresses,
                 (QList<BrokerAddress>{{QStringLiteral("broker.ward.example"), 8883}})); // TLS without a port
        QCOMPARE(b.password, QStringLiteral(" s3cret=with spaces "));
        // File names in the configuration are relative to its own folder, not to the working
        // directory: "ca.crt" becomes the full path in `dir`.
        QCOMPARE(b.caFile, dir.filePath("ca.crt"));
        QCOMPARE(b.keyFile, dir.filePath("bed.key"));
    }

    // Reads one file in both roles: a station needs no bed and may have further keys named by its
    // caller, while a bedside refuses those same keys.
    void plainDefaultsAndStation()
    {
        QTemporaryDir dir;
        // Readable by everyone, yet accepted, because no password is in it.
        const QString path = Write(dir, "[ward]\nbroker=127.0.0.1\nward=w\nhistory=/tmp/h.db\n", 0644);
        // The third argument lists the additional keys this caller accepts; their values come back
        // in `extra`, under the key's name.
        const WardConfigRead station = ReadWardConfig(path, WardRole::Station, {QStringLiteral("history")});
        QVERIFY2(station.config, qPrintable(station.error));
        // Neither a port nor a ca is given, so the plain MQTT port applies instead of 8883.
        QCOMPARE(station.config->broker.addresses.at(0).port, 1883);
        QCOMPARE(station.config->extra.value("history").text, QStringLiteral("/tmp/h.db"));
        const WardConfigRead bedside = ReadWardConfig(path, WardRole::Bedside);
        QVERIFY(!bedside.config);
        // The file lacks a bed as well, but the message has to name the unknown key.
        QVERIFY2(bedside.error.contains("\"history\" is not a key"), qPrintable(bedside.error));
    }

    // Each row is one fault, with the file's mode and the part of the message expected, starting
    // at the line number where there is one. Faults of the file as a whole, such as its mode or a
    // missing key, have no line number.
    void refusals_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("expected"); // part of the message after the file name
        const QByteArray ok = "[ward]\nbroker=b\nward=w\nbed=1\n";
        QTest::newRow("no equals sign") << QByteArray("[ward]\nbroker b\n") << 0600 << "2: not a \"key = value\" line";
        QTest::newRow("key before group")
            << QByteArray("broker=b\n[ward]\n") << 0600 << "1: \"broker\" comes before any";
        QTest::newRow("bad group line") << QByteArray("[ward\n") << 0600 << "1: a group line";
        QTest::newRow("key twice") << ok + "bed=2\n" << 0600 << "5: \"bed\" was already given on line 4";
        QTest::newRow("unknown key") << ok + "pasword=x\n" << 0600 << "5: \"pasword\" is not a key";
        QTest::newRow("no ward group") << QByteArray("[other]\nbroker=b\n") << 0600 << "no [ward] group";
        QTest::newRow("no broker") << QByteArray("[ward]\nward=w\nbed=1\n") << 0600 << "\"broker\" is missing";
        QTest::newRow("no bed") << QByteArray("[ward]\nbroker=b\nward=w\n") << 0600 << "\"bed\" is missing";
        QTest::newRow("slash in bed") << QByteArray("[ward]\nbroker=b\nward=w\nbed=a/b\n") << 0600
                                      << "4: bed = \"a/b\": a name is";
        QTest::newRow("wildcard in ward")
            << QByteArray("[ward]\nbroker=b\nward=#\nbed=1\n") << 0600 << "3: ward = \"#\"";
        QTest::newRow("empty bed") << QByteArray("[ward]\nbroker=b\nward=w\nbed=\n") << 0600 << "4: bed = \"\"";
        QTest::newRow("port not a number") << ok + "port=18x3\n" << 0600 << "5: port: a number";
        QTest::newRow("port zero") << ok + "port=0\n" << 0600 << "5: port: a number";
        QTest::newRow("password without user") << ok + "password=x\n" << 0600 << "5: a password needs a username";
        QTest::newRow("password readable by others")
            << ok + "username=u\npassword=x\n"
            << 0644 << "it holds a password and other users may read it (mode 644)";
        QTest::newRow("password readable by group") << ok + "username=u\npassword=x\n"
                                                    << 0640 << "other users may read it (mode 640)";
        QTest::newRow("cert without key") << ok + "ca=/dev/null\ncert=/dev/null\n"
                                          << 0600 << "6: cert and key go together";
        QTest::newRow("cert without ca") << ok + "cert=/dev/null\nkey=/dev/null\n"
                                         << 0600 << "5: a client certificate needs ca";
        QTest::newRow("ca missing") << ok + "ca=nowhere.crt\n" << 0600 << "5: ca: ";
        // The length is explicit because the text holds a zero byte: 7 bytes for the group line,
        // the zero and a newline make 9. Without it the array would end at the zero, and the row
        // would test a file with an empty group.
        QTest::newRow("binary") << QByteArray("[ward]\n\0\n", 9) << 0600 << "the file is not text";
    }

    void refusals()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, mode);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = Write(dir, text, mode);
        const WardConfigRead read = ReadWardConfig(path, WardRole::Bedside);
        QVERIFY(!read.config);
        // Every refusal opens with the same words and the full path, so an administrator sees
        // which file was meant; the row's own text follows.
        QVERIFY2(read.error.startsWith("nimbrel: ward link off: " + path + ": "), qPrintable(read.error));
        QVERIFY2(read.error.contains(expected), qPrintable(read.error));
        QVERIFY2(!read.error.contains("s3cret"), "a secret in a message");
    }

    void severalBrokers_data()
    {
        QTest::addColumn<QByteArray>("broker");
        QTest::addColumn<QByteArray>("port"); // the file's port key, when not empty
        QTest::addColumn<QList<BrokerAddress>>("expected");
        using L = QList<BrokerAddress>;
        QTest::newRow("one name") << QByteArray("b.example") << QByteArray() << L{{"b.example", 1883}};
        // The port key fills in only where an entry has no port: node-a and node-c get 2883,
        // node-b keeps 1884. Blanks around the commas are dropped, and the order of the list is
        // kept.
        QTest::newRow("nodes in order, own ports win")
            << QByteArray("node-a, node-b:1884 ,node-c") << QByteArray("2883")
            << L{{"node-a", 2883}, {"node-b", 1884}, {"node-c", 2883}};
        QTest::newRow("IPv4 with port") << QByteArray("10.0.0.7:1999") << QByteArray() << L{{"10.0.0.7", 1999}};
        // Brackets separate an IPv6 address from its port and are not part of the stored host. The
        // second entry has no port and gets 1883.
        QTest::newRow("IPv6 in brackets")
            << QByteArray("[fd00::7]:8884, [::1]") << QByteArray() << L{{"fd00::7", 8884}, {"::1", 1883}};
        // Without brackets the colons all belong to the address, so the final 7 is not taken for a
        // port.
        QTest::newRow("bare IPv6 takes the port key")
            << QByteArray("fd00::7") << QByteArray("1885") << L{{"fd00::7", 1885}};
    }

    void severalBrokers()
    {
        QFETCH(QByteArray, broker);
        QFETCH(QByteArray, port);
        QFETCH(QList<BrokerAddress>, expected);
        QTemporaryDir dir;
        // An empty `port` leaves the whole line out, which lets the default of 1883 apply; writing
        // "port = " with nothing after it would be a different case.
        const QByteArray portLine = port.isEmpty() ? QByteArray() : "port = " + port + "\n";
        const QString path = Write(dir, "[ward]\nbroker = " + broker + "\n" + portLine + "ward=w\nbed=1\n");
        const WardConfigRead read = ReadWardConfig(path, WardRole::Bedside);
        QVERIFY2(read.config, qPrintable(read.error));
        QCOMPARE(read.config->broker.addresses, expected);
    }

    // One bad entry refuses the whole list, even after a good one, as in "a, b:0". 65536 is one
    // past the highest TCP port.
    void badBrokerLists_data()
    {
        QTest::addColumn<QByteArray>("broker");
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("blank inside a name") << QByteArray("a b");
        QTest::newRow("empty entry") << QByteArray("a,,b");
        QTest::newRow("trailing comma") << QByteArray("a, b,");
        QTest::newRow("port not a number") << QByteArray("a:18x3");
        QTest::newRow("port zero") << QByteArray("a, b:0");
        QTest::newRow("port too large") << QByteArray("a:65536");
        QTest::newRow("colon without port") << QByteArray("a:");
        QTest::newRow("bracket not closed") << QByteArray("[fd00::7:1884");
        QTest::newRow("junk after bracket") << QByteArray("[fd00::7]1884");
        QTest::newRow("empty brackets") << QByteArray("[]:1884");
        QTest::newRow("seventeen nodes") << QByteArray("a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a");
    }

    void badBrokerLists()
    {
        QFETCH(QByteArray, broker);
        QTemporaryDir dir;
        const QString path = Write(dir, "[ward]\nward=w\nbroker = " + broker + "\nbed=1\n");
        const WardConfigRead read = ReadWardConfig(path, WardRole::Bedside);
        QVERIFY(!read.config);
        QVERIFY2(read.error.contains(": 3: broker: host names or addresses"), qPrintable(read.error));
    }

    void keyFileMustBePrivate()
    {
        QTemporaryDir dir;
        QFile(dir.filePath("ca.crt")).open(QIODevice::WriteOnly);
        QFile(dir.filePath("bed.crt")).open(QIODevice::WriteOnly);
        QFile key(dir.filePath("bed.key"));
        key.open(QIODevice::WriteOnly);
        // Reading by others is the only thing wrong: the configuration itself has the default mode
        // 0600, so the refusal can only come from the key file.
        key.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        const QString path = Write(dir, "[ward]\nbroker=b\nward=w\nbed=1\nca=ca.crt\ncert=bed.crt\nkey=bed.key\n");
        const WardConfigRead read = ReadWardConfig(path, WardRole::Bedside);
        QVERIFY(!read.config);
        QVERIFY2(
            read.error.contains("7: the key file " + dir.filePath("bed.key") + " is refused: other users may read it"),
            qPrintable(read.error));
    }

    // The order of the search: NIMBREL_WARD_CONF as it stands, then nimbrel/ward.conf under
    // XDG_CONFIG_HOME, then under .config in HOME. The first variable has to be unset before the
    // others can show their effect.
    void whereItIsLookedFor()
    {
        qputenv("NIMBREL_WARD_CONF", "/etc/x/ward.conf");
        QCOMPARE(WardConfigPath(), QStringLiteral("/etc/x/ward.conf"));
        qunsetenv("NIMBREL_WARD_CONF");
        qputenv("XDG_CONFIG_HOME", "/home/n/cfg");
        QCOMPARE(WardConfigPath(), QStringLiteral("/home/n/cfg/nimbrel/ward.conf"));
        // A relative XDG_CONFIG_HOME is ignored, as the XDG convention asks, and the search falls
        // back to HOME.
        qputenv("XDG_CONFIG_HOME", "relative");
        qputenv("HOME", "/home/n");
        QCOMPARE(WardConfigPath(), QStringLiteral("/home/n/.config/nimbrel/ward.conf"));
    }

    // A FIFO named as the configuration or as one of its TLS files: refused at
    // once with one message that names it, never waited on; a link to a
    // regular file is read as the file.
    void onlyRegularFilesRead_data()
    {
        QTest::addColumn<bool>("station");
        QTest::addColumn<QString>("fifo"); // the file made a FIFO, or "" for none
        QTest::addColumn<bool>("linked");  // the configuration a symbolic link to the file
        // Six rows for each role, twelve in all. "conf" marks the configuration itself and is not
        // a file name; the other values are names of TLS files.
        for (const bool station : {false, true}) {
            const char* role = station ? "station.conf" : "ward.conf";
            QTest::addRow("%s a FIFO", role) << station << QStringLiteral("conf") << false;
            QTest::addRow("%s a FIFO behind a link", role) << station << QStringLiteral("conf") << true;
            for (const char* tls : {"ca.crt", "bed.crt", "bed.key"})
                QTest::addRow("%s naming %s, a FIFO", role, tls) << station << QString::fromLatin1(tls) << false;
            QTest::addRow("%s a link to a regular file", role) << station << QString() << true;
        }
    }
    void onlyRegularFilesRead()
    {
        QFETCH(bool, station);
        QFETCH(QString, fifo);
        QFETCH(bool, linked);
        QTemporaryDir dir;
        const QByteArray group = station ? "station" : "ward";
        // The two roles differ only in the group's name and in the bed, which a station does not
        // have.
        const QByteArray text = "[" + group + "]\nbroker = 127.0.0.1\nward = 4west\n" + (station ? "" : "bed = 12\n") +
                                "ca = ca.crt\ncert = bed.crt\nkey = bed.key\n";
        const QString conf = dir.filePath(QStringLiteral("the.conf"));
        const std::optional<QString> laidOut = nimbrel::testing::LayOutWithFifo(
            dir, conf, text, {QStringLiteral("ca.crt"), QStringLiteral("bed.crt"), QStringLiteral("bed.key")}, fifo,
            linked);
        QVERIFY(laidOut);
        const QString& fifoPath = *laidOut;

        // The read runs under a time limit, since opening a FIFO that has no writer can block for
        // good. The lambda copies `station` and `conf`, so it does not refer to this slot's
        // variables.
        const std::optional<WardConfigRead> read = nimbrel::testing::ReadWithin5s(
            [=] { return station ? ReadStationConfig(conf) : ReadWardConfig(conf, WardRole::Bedside); }, fifoPath);
        QVERIFY2(read, "the read waited on a FIFO");
        // Rows without a FIFO must be read successfully, link or not; the checks after this block
        // are for refusals.
        if (fifo.isEmpty()) {
            QVERIFY2(read->config, qPrintable(read->error));
            return;
        }
        QVERIFY(!read->config);
        QVERIFY2(read->error.contains(QLatin1String("not a regular file")), qPrintable(read->error));
        // The message names the path as the caller gave it when the configuration is the FIFO,
        // also behind a link, and otherwise the TLS file at fault.
        QVERIFY2(read->error.contains(fifo == QLatin1String("conf") ? conf : fifoPath), qPrintable(read->error));
        QCOMPARE(read->error.count(QLatin1Char('\n')), 0);
    }
};

QTEST_GUILESS_MAIN(WardConfigTest)
#include "WardConfigTest.moc"
