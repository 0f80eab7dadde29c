// The client against a real broker: what reaches an independent subscriber,
// what the client hears, and how it reports a broker that is away, refuses
// it, or wants TLS. Real time, each wait bounded.
#include "backends/mqtt/MqttClient.h"
#include "support/TestBroker.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace nimbrel::mqtt;
using namespace nimbrel::testing;

namespace {
constexpr int kWaitMs = 10000;

MqttOptions Options(const TestBroker& broker, const QByteArray& id)
{
    MqttOptions o;
    o.broker.addresses = {{QStringLiteral("127.0.0.1"), broker.Port()}};
    o.clientId = id;
    return o;
}

bool Has(const QList<ReceivedMessage>& all, const QString& topic, const QByteArray& payload, bool retained)
{
    for (const ReceivedMessage& m : all)
        if (m.topic == topic && m.payload == payload && m.retained == retained)
            return true;
    return false;
}

struct NoticeLog {
    explicit NoticeLog(MqttClient& client)
    {
        QObject::connect(&client, &MqttClient::notice, [this](const QString& line) { lines << line; });
    }
    bool WaitFor(const QString& part)
    {
        return QTest::qWaitFor([&] { return lines.join('\n').contains(part); }, kWaitMs);
    }
    QStringList lines;
};
} // namespace

class MqttClientTest : public QObject {
    Q_OBJECT
private slots:
    void publishesSubscribesAndSaysGoodbye()
    {
        QTemporaryDir dir;
        TestBroker broker(dir.path());
        QString error;
        QVERIFY2(broker.Start(&error), qPrintable(error));
        TestSubscriber sub(broker, QStringLiteral("t/#"));
        QVERIFY2(sub.Start(&error), qPrintable(error));

        MqttOptions o = Options(broker, "test-a");
        o.will = MqttMessage{"t/status", "gone", 1, true};
        MqttClient client(o);
        QSignalSpy connected(&client, &MqttClient::connected);
        QSignalSpy received(&client, &MqttClient::messageReceived);
        QVERIFY(!client.Publish({"t/x", "early", 1, false})); // not connected yet: the caller keeps it
        client.Subscribe("u/#", 1);
        QVERIFY(client.Start());
        QVERIFY(connected.wait(kWaitMs));
        QVERIFY(client.IsConnected());

        QVERIFY(client.Publish({"t/state", "{\"a\":1}", 1, true}));
        QVERIFY(client.Publish({"t/trend", "{\"b\":2}", 0, false}));
        QVERIFY(sub.WaitFor([](const auto& all) { return all.size() >= 2; }, kWaitMs));
        QVERIFY(Has(sub.Messages(), "t/state", "{\"a\":1}", false)); // live delivery carries no retain flag
        QVERIFY(Has(sub.Messages(), "t/trend", "{\"b\":2}", false));

        QVERIFY(RunTool("mosquitto_pub", {"-h", "127.0.0.1", "-p", QString::number(broker.Port()), "-t", "u/1", "-m",
                                          "hello", "-q", "1", "-r"},
                        &error));
        QVERIFY(received.wait(kWaitMs));
        QCOMPARE(received.first().at(0).toByteArray(), QByteArray("u/1"));
        QCOMPARE(received.first().at(1).toByteArray(), QByteArray("hello"));

        client.Stop(MqttMessage{"t/status", "bye", 1, true});
        QVERIFY(!client.IsConnected());
        QVERIFY(sub.WaitFor([](const auto& all) { return Has(all, "t/status", "bye", false); }, kWaitMs));
        // A clean disconnect: the broker sends no will.
        QTest::qWait(300);
        QVERIFY(!Has(sub.Messages(), "t/status", "gone", false));

        // A new subscriber gets the retained state and the farewell.
        TestSubscriber late(broker, QStringLiteral("t/#"));
        QVERIFY2(late.Start(&error), qPrintable(error));
        QVERIFY(late.WaitFor([](const auto& all) { return Has(all, "t/state", "{\"a\":1}", true) &&
                                                         Has(all, "t/status", "bye", true); }, kWaitMs));
    }

    void waitsForABrokerThatIsAwayAndComesBack()
    {
        QTemporaryDir dir;
        TestBroker broker(dir.path());
        QString error;
        QVERIFY2(broker.Start(&error), qPrintable(error));
        broker.Stop(); // the port is known, nobody listens
        MqttClient client(Options(broker, "test-b"));
        NoticeLog log(client);
        QSignalSpy connected(&client, &MqttClient::connected);
        QSignalSpy lost(&client, &MqttClient::disconnected);
        QVERIFY(client.Start());
        QVERIFY(log.WaitFor("not reached"));
        QVERIFY2(broker.Start(&error), qPrintable(error));
        QVERIFY(connected.wait(kWaitMs));
        QVERIFY(log.WaitFor("connected to 127.0.0.1:"));
        QCOMPARE(log.lines.filter("not reached").size(), 1); // one line for the whole outage

        broker.Kill9();
        QVERIFY(lost.wait(kWaitMs));
        QVERIFY(!client.IsConnected());
        QVERIFY(!client.Publish({"t/x", "while away", 0, false}));
        QVERIFY(log.WaitFor("lost"));
        QVERIFY2(broker.Start(&error), qPrintable(error));
        QVERIFY(connected.wait(kWaitMs));
    }

    void movesToTheNextBrokerWhenItsOwnDies()
    {
        QTemporaryDir dirA, dirB;
        TestBroker nodeA(dirA.path()), nodeB(dirB.path());
        QString error;
        QVERIFY2(nodeA.Start(&error), qPrintable(error));
        QVERIFY2(nodeB.Start(&error), qPrintable(error));
        TestSubscriber onA(nodeA, "t/#"), onB(nodeB, "t/#");
        QVERIFY2(onA.Start(&error), qPrintable(error));
        QVERIFY2(onB.Start(&error), qPrintable(error));

        MqttOptions o = Options(nodeA, "test-g");
        o.broker.addresses << BrokerAddress{QStringLiteral("127.0.0.1"), nodeB.Port()};
        MqttClient client(o);
        NoticeLog log(client);
        QSignalSpy connected(&client, &MqttClient::connected);
        QSignalSpy lost(&client, &MqttClient::disconnected);
        QVERIFY(client.Start());
        QVERIFY(connected.wait(kWaitMs));
        QVERIFY(client.Publish({"t/where", "first node", 1, false}));
        QVERIFY(onA.WaitFor([](const auto& all) { return Has(all, "t/where", "first node", false); }, kWaitMs));

        nodeA.Kill9();
        QVERIFY(lost.wait(kWaitMs));
        QElapsedTimer moving;
        moving.start();
        QVERIFY(connected.wait(kWaitMs));
        qInfo("on the second node %lld ms after the first was lost", static_cast<long long>(moving.elapsed()));
        QVERIFY(log.WaitFor(QStringLiteral("connected to 127.0.0.1:%1").arg(nodeB.Port())));
        QVERIFY(client.Publish({"t/where", "second node", 1, false}));
        QVERIFY(onB.WaitFor([](const auto& all) { return Has(all, "t/where", "second node", false); }, kWaitMs));
        QVERIFY(!Has(onB.Messages(), "t/where", "first node", false));
    }

    void anUnacknowledgedMessageGoesOutAgainAfterAReconnect()
    {
        QTemporaryDir dir;
        TestBroker broker(dir.path());
        QString error;
        QVERIFY2(broker.Start(&error), qPrintable(error));
        MqttClient client(Options(broker, "test-f"));
        QSignalSpy connected(&client, &MqttClient::connected);
        QVERIFY(client.Start());
        QVERIFY(connected.wait(kWaitMs));

        broker.Pause(); // the message reaches a broker that never acknowledges it
        QVERIFY(client.Publish({"t/event", "in flight", 1, false}));
        QTest::qWait(200);
        broker.Kill9();
        QVERIFY2(broker.Start(&error), qPrintable(error)); // a new broker that knows nothing of it
        TestSubscriber sub(broker, "t/#");
        QVERIFY2(sub.Start(&error), qPrintable(error)); // before the client's first retry, a second after the loss
        QVERIFY(sub.WaitFor([](const auto& all) { return Has(all, "t/event", "in flight", false); }, kWaitMs));
    }

    void refusedWithoutTellingThePassword()
    {
        QTemporaryDir dir;
        TestBroker broker(dir.path());
        broker.AddUser("bed1", "right-pass");
        QString error;
        QVERIFY2(broker.Start(&error), qPrintable(error));
        MqttOptions o = Options(broker, "test-c");
        o.broker.username = "bed1";
        o.broker.password = "wrong-pass";
        MqttClient client(o);
        NoticeLog log(client);
        QVERIFY(client.Start());
        QVERIFY(log.WaitFor("refused the connection"));
        QVERIFY(!client.IsConnected());
        QVERIFY(!log.lines.join('\n').contains("pass"));
    }

    void tlsWithClientCertificate()
    {
        QTemporaryDir dir;
        TestBroker broker(dir.path());
        QString error, cert, key;
        QVERIFY2(broker.EnableTls(&error), qPrintable(error));
        broker.UseCertificateIdentity();
        QVERIFY2(broker.MakeClientCert("bed7", &cert, &key, &error), qPrintable(error));
        QVERIFY2(broker.Start(&error), qPrintable(error));
        TestSubscriber sub(broker, "t/#", {"--cafile", broker.CaFile(), "--cert", cert, "--key", key});
        QVERIFY2(sub.Start(&error), qPrintable(error));

        MqttOptions o = Options(broker, "test-d");
        o.broker.caFile = broker.CaFile();
        o.broker.certFile = cert;
        o.broker.keyFile = key;
        MqttClient client(o);
        QSignalSpy connected(&client, &MqttClient::connected);
        QVERIFY(client.Start());
        QVERIFY(connected.wait(kWaitMs));
        QVERIFY(client.Publish({"t/tls", "sealed", 1, false}));
        QVERIFY(sub.WaitFor([](const auto& all) { return Has(all, "t/tls", "sealed", false); }, kWaitMs));

        // Without a client certificate the broker turns the client away.
        MqttOptions bare = o;
        bare.clientId = "test-e";
        bare.broker.certFile.clear();
        bare.broker.keyFile.clear();
        MqttClient anonymous(bare);
        NoticeLog log(anonymous);
        QVERIFY(anonymous.Start());
        QVERIFY(log.WaitFor("127.0.0.1:"));
        QVERIFY(!anonymous.IsConnected());
    }
};

QTEST_GUILESS_MAIN(MqttClientTest)
#include "MqttClientTest.moc"
