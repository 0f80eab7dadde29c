// gateway.conf and the files it names, opened only as regular files: a FIFO
// as the file itself or as an endpoint's or the broker's TLS file is refused
// at once, in one line that names it, never waited on.
#include "config/GatewayConfig.h"
#include "support/FifoConfig.h"

#include <QTemporaryDir>
#include <QTest>

using namespace nimbrel::config;

class GatewayConfigTest : public QObject {
    Q_OBJECT
private slots:
    void onlyRegularFilesRead_data()
    {
        QTest::addColumn<QString>("fifo"); // the file made a FIFO, or "" for none
        QTest::addColumn<bool>("linked");  // gateway.conf a symbolic link to the file
        QTest::newRow("gateway.conf a FIFO") << QStringLiteral("conf") << false;
        QTest::newRow("gateway.conf a FIFO behind a link") << QStringLiteral("conf") << true;
        for (const char* tls : {"broker-ca.crt", "emr-ca.crt", "emr.crt", "emr.key"})
            QTest::addRow("naming %s, a FIFO", tls) << QString::fromLatin1(tls) << false;
        QTest::newRow("a link to a regular file") << QString() << true;
        QTest::newRow("regular files") << QString() << false;
    }
    void onlyRegularFilesRead()
    {
        QFETCH(QString, fifo);
        QFETCH(bool, linked);
        QTemporaryDir dir;
        const QByteArray text = "[gateway]\nbroker = 127.0.0.1\nward = 4west\nca = broker-ca.crt\n\n"
                                "[endpoint.emr]\nhost = 127.0.0.1\nport = 2575\nsend = pcd-01\n"
                                "ca = emr-ca.crt\ncert = emr.crt\nkey = emr.key\n";
        const QString conf = dir.filePath(QStringLiteral("gateway.conf"));
        const std::optional<QString> laidOut =
            nimbrel::testing::LayOutWithFifo(dir, conf, text,
                                             {QStringLiteral("broker-ca.crt"), QStringLiteral("emr-ca.crt"),
                                              QStringLiteral("emr.crt"), QStringLiteral("emr.key")},
                                             fifo, linked);
        QVERIFY(laidOut);
        const QString& fifoPath = *laidOut;

        const std::optional<GatewayConfigRead> read =
            nimbrel::testing::ReadWithin5s([=] { return ReadGatewayConfig(conf); }, fifoPath);
        QVERIFY2(read, "the read waited on a FIFO");
        if (fifo.isEmpty()) {
            QVERIFY2(read->config, qPrintable(read->error));
            QCOMPARE(read->config->endpoints.size(), std::size_t(1));
            return;
        }
        QVERIFY(!read->config);
        QVERIFY2(read->error.contains(QLatin1String("not a regular file")), qPrintable(read->error));
        QVERIFY2(read->error.contains(fifo == u"conf" ? conf : fifoPath), qPrintable(read->error));
        QCOMPARE(read->error.count(QLatin1Char('\n')), 0);
    }
};

QTEST_GUILESS_MAIN(GatewayConfigTest)
#include "GatewayConfigTest.moc"
