// The client against a real broker: what reaches an independent subscriber,
// what the client hears, and how it reports a broker that is away, refuses
// it, or wants TLS. Real time, each wait bounded.
#include "backends/mqtt/MqttClient.h"
#include "support/ScriptedResolver.h"
#include "support/SilentListener.h"
#include "support/TestBroker.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <netinet/tcp.h>
#include <sys/socket.h>

#include <dirent.h>

#include <memory>

using namespace nimbrel::mqtt;
using namespace nimbrel::testing;

namespace {
// Drives `MqttClient` against brokers started by the tests and against links that go nowhere. A
// test fills in options, attaches spies or logs and starts the client; the waits run the event
// loop, so that its signals arrive. What it published is judged by a separate subscriber, and what
// it reports by the notices and problem kinds collected in `NoticeLog` and `ProblemLog`.
// `BrokenLink` and `ConnectedClient` prepare the two common starting points, a link that must fail
// and one that already works.
constexpr int kWaitMs = 10000;

// The plainest options: one address, no login, no TLS; tests add the rest. The port is read here,
// so each test calls this after the broker's first start.
MqttOptions Options(const TestBroker& broker, const QByteArray& id)
{
    MqttOptions o;
    o.broker.addresses = {{QStringLiteral("127.0.0.1"), broker.Port()}};
    o.clientId = id;
    return o;
}

// The retain flag must match too, so the live delivery of a message and its retained copy for a
// later subscriber count as different. An empty list gives false.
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
    // Searches every line since the log was made, so a notice that came before the call counts as
    // well. On a timeout the lines are printed, to show what the client said instead.
    bool WaitFor(const QString& part, int timeoutMs = kWaitMs)
    {
        if (QTest::qWaitFor([&] { return lines.join('\n').contains(part); }, timeoutMs))
            return true;
        qWarning("no notice with \"%s\" among:\n%s", qPrintable(part), qPrintable(lines.join('\n')));
        return false;
    }
    QStringList lines;
};
// A port of this machine nobody listens on.
int ClosedPort()
{
    const SilentListener taken(SilentListener::Kind::AcceptsAndIsSilent);
    return taken.Port(); // closed again when `taken` goes
}

// A link that goes nowhere, as a test row names it: "closed port", "unknown
// name", "hanging name", "never answers" (a connect never answered), "silent
// TLS" (a TLS handshake never answered), "foreign ca" (a TLS broker whose
// certificate another authority signed). The servers are the caller's.
struct BrokenLink {
    // The listener accepts and stays silent for every setup but "never answers"; `Prepare` then
    // decides whether the client is pointed at it.
    explicit BrokenLink(const QString& setup)
        : setup(setup), silent(setup == "never answers" ? SilentListener::Kind::NeverAnswers
                                                        : SilentListener::Kind::AcceptsAndIsSilent)
    {}
    bool Prepare(MqttOptions* o, QString* error)
    {
        // The default is the silent listener, which "never answers" and "silent TLS" keep; the
        // other setups replace it below.
        o->broker.addresses = {{QStringLiteral("127.0.0.1"), silent.Port()}};
        if (setup == "closed port")
            o->broker.addresses = {{QStringLiteral("127.0.0.1"), ClosedPort()}};
        if (setup == "unknown name")
            o->broker.addresses = {{QString::fromLatin1(kUnknownName), 1883}};
        if (setup == "hanging name")
            o->broker.addresses = {{QString::fromLatin1(kHangingName), 1883}};
        // Giving a CA file makes the client use TLS. For "silent TLS" the listener takes the
        // connection and the handshake then hangs; for "foreign ca" the handshake meets a
        // certificate this authority did not sign.
        if (setup == "silent TLS" || setup == "foreign ca") {
            if (!authority.EnableTls(error)) // an authority that signed nothing of the broker's
                return false;
            o->broker.caFile = authority.CaFile();
        }
        if (setup == "foreign ca") {
            // This broker makes its own authority in its own folder, while the client keeps the CA
            // file of the other one, so the check of the certificate must fail.
            if (!broker.EnableTls(error) || !broker.Start(error))
                return false;
            o->broker.addresses = {{QStringLiteral("127.0.0.1"), broker.Port()}};
        }
        return true;
    }
    QString setup;
    QTemporaryDir dir, authorityDir;
    TestBroker broker{dir.path()}, authority{authorityDir.path()};
    SilentListener silent;
};

// A broker of the test's own and a client connected to it.
struct ConnectedClient {
    // Returns true only once the client has reported its connection; otherwise `error` holds the
    // reason. The broker starts first because the options need its port, and the spy exists before
    // `Start` so the signal cannot be missed.
    bool Connect(const QByteArray& id, QString* error)
    {
        if (!broker.Start(error))
            return false;
        client = std::make_unique<MqttClient>(Options(broker, id));
        QSignalSpy connected(client.get(), &MqttClient::connected);
        if (client->Start() && connected.wait(kWaitMs))
            return true;
        *error = QStringLiteral("the client did not connect");
        return false;
    }
    QTemporaryDir dir;
    TestBroker broker{dir.path()};
    // Declared last, so the client is destroyed while its broker still exists.
    std::unique_ptr<MqttClient> client;
};

// Keeps the causes in order of arrival, repeats included, so comparing the whole list also checks
// how often a problem was reported.
struct ProblemLog {
    explicit ProblemLog(MqttClient& client)
    {
        QObject::connect(&client, &MqttClient::problem, [this](LinkProblem p) { causes << p; });
    }
    QList<LinkProblem> causes;
};

// Whether this process holds a TCP socket connected to the port, and whether
// TCP_NODELAY is set on each such socket.
struct SocketsTo {
    int count = 0;
    int noDelay = 0;
};
// Tries each entry of `/proc/self/fd` as a descriptor and counts the connected IPv4 stream sockets
// whose far end is the port. If the folder cannot be opened, both counts stay 0 and the caller's
// check for one socket fails.
SocketsTo OurSocketsTo(int port)
{
    SocketsTo found;
    DIR* fds = ::opendir("/proc/self/fd");
    while (const dirent* e = fds ? ::readdir(fds) : nullptr) {
        // The names "." and ".." become 0 here, so descriptor 0 is looked at more than once; it
        // would count only if it were such a connection.
        const int fd = std::atoi(e->d_name);
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        int type = 0;
        socklen_t typeLength = sizeof type;
        // The tests run in order: files and pipes fail the first one, and listening or unconnected
        // sockets have no peer name. The port is stored in network byte order, hence `ntohs`.
        if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0 || type != SOCK_STREAM ||
            ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.ss_family != AF_INET ||
            ntohs(reinterpret_cast<sockaddr_in*>(&peer)->sin_port) != port)
            continue;
        int flag = 0;
        socklen_t flagLength = sizeof flag;
        ++found.count;
        if (::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &flag, &flagLength) == 0 && flag != 0)
            ++found.noDelay;
    }
    if (fds)
        ::closedir(fds);
    return found;
}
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
        // The broker sends this will only if the connection ends without a goodbye, so "gone"
        // appearing later would mean `Stop` did not disconnect properly.
        o.will = MqttMessage{"t/status", "gone", 1, true};
        MqttClient client(o);
        QSignalSpy connected(&client, &MqttClient::connected);
        QSignalSpy received(&client, &MqttClient::messageReceived);
        QVERIFY(!client.Publish({"t/x", "early", 1, false})); // not connected yet: the caller keeps it
        // Asked for before there is a connection; "hello" arriving below shows that the client
        // kept the request and made it on connecting.
        client.Subscribe("u/#", 1);
        QVERIFY(client.Start());
        QVERIFY(connected.wait(kWaitMs));
        QVERIFY(client.IsConnected());

        QVERIFY(client.Publish({"t/state", "{\"a\":1}", 1, true}));
        QVERIFY(client.Publish({"t/trend", "{\"b\":2}", 0, false}));
        QVERIFY(sub.WaitFor([](const auto& all) { return all.size() >= 2; }, kWaitMs));
        QVERIFY(Has(sub.Messages(), "t/state", "{\"a\":1}", false)); // live delivery carries no retain flag
        QVERIFY(Has(sub.Messages(), "t/trend", "{\"b\":2}", false));

        // Published as retained, so the broker still hands it over if the client's subscription
        // takes effect only after this message.
        QVERIFY(RunTool(
            "mosquitto_pub",
            {"-h", "127.0.0.1", "-p", QString::number(broker.Port()), "-t", "u/1", "-m", "hello", "-q", "1", "-r"},
            &error));
        QVERIFY(received.wait(kWaitMs));
        QCOMPARE(received.first().at(0).toByteArray(), QByteArray("u/1"));
        QCOMPARE(received.first().at(1).toByteArray(), QByteArray("hello"));

        client.Stop(MqttMessage{"t/status", "bye", 1, true});
        QVERIFY(!client.IsConnected());
        // The farewell must reach a subscriber as a live message, so it has to leave before the
        // connection is closed.
        QVERIFY(sub.WaitFor([](const auto& all) { return Has(all, "t/status", "bye", false); }, kWaitMs));
        // A clean disconnect: the broker sends no will.
        QTest::qWait(300);
        QVERIFY(!Has(sub.Messages(), "t/status", "gone", false));

        // A new subscriber gets the retained state and the farewell.
        TestSubscriber late(broker, QStringLiteral("t/#"));
        // This subscriber starts after the client has gone, so both messages can only come from
        // the broker's store, marked as retained.
        QVERIFY2(late.Start(&error), qPrintable(error));
        QVERIFY(late.WaitFor(
            [](const auto& all) { return Has(all, "t/state", "{\"a\":1}", true) && Has(all, "t/status", "bye", true); },
            kWaitMs));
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
        // The client may have tried several times by now, but repeated failures of one outage must
        // not repeat the notice.
        QCOMPARE(log.lines.filter("not reached").size(), 1); // one line for the whole outage

        broker.Kill9();
        QVERIFY(lost.wait(kWaitMs));
        QVERIFY(!client.IsConnected());
        QVERIFY(!client.Publish({"t/x", "while away", 0, false}));
        QVERIFY(log.WaitFor("lost"));
        QVERIFY2(broker.Start(&error), qPrintable(error));
        // `wait` looks for a new signal after the call, so the first connection does not satisfy
        // it; the client has to connect a second time.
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
        // The list is in order of preference at the start: the message seen on node A below shows
        // that the first address was used although both nodes are running.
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
        // The port is part of the text because both nodes share one address; only the port tells
        // them apart.
        QVERIFY(log.WaitFor(QStringLiteral("connected to 127.0.0.1:%1").arg(nodeB.Port())));
        QVERIFY(client.Publish({"t/where", "second node", 1, false}));
        QVERIFY(onB.WaitFor([](const auto& all) { return Has(all, "t/where", "second node", false); }, kWaitMs));
        // The first message was already delivered through node A, so the move must not send it
        // again.
        QVERIFY(!Has(onB.Messages(), "t/where", "first node", false));
    }

    void anUnacknowledgedMessageGoesOutAgainAfterAReconnect()
    {
        ConnectedClient link;
        QString error;
        QVERIFY2(link.Connect("test-f", &error), qPrintable(error));
        TestBroker& broker = link.broker;
        MqttClient& client = *link.client;

        broker.Pause(); // the message reaches a broker that never acknowledges it
        // True means the client has taken the message over, not that the broker has it; from here
        // on the resend is the client's task.
        QVERIFY(client.Publish({"t/event", "in flight", 1, false}));
        // Time for the message to leave, so that it is in flight and not merely waiting when the
        // broker dies.
        QTest::qWait(200);
        broker.Kill9();
        QVERIFY2(broker.Start(&error), qPrintable(error)); // a new broker that knows nothing of it
        TestSubscriber sub(broker, "t/#");
        QVERIFY2(sub.Start(&error), qPrintable(error)); // before the client's first retry, a second after the loss
        // Nobody else publishes this topic and the new broker started without it, so its arrival
        // proves the client sent it again.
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
        ProblemLog problems(client);
        QVERIFY(log.WaitFor("not authorised; trying again will not mend this, retrying every 30 s"));
        QVERIFY(!client.IsConnected());
        // Both passwords contain "pass", so this one search covers the right one and the wrong
        // one.
        QVERIFY(!log.lines.join('\n').contains("pass"));
        // Said once, and not tried again a second later as a broker away would be.
        QTest::qWait(2500);
        QCOMPARE(log.lines.size(), 1);
        QCOMPARE(problems.causes, QList<LinkProblem>{LinkProblem::NotAuthorised});
    }

    // Each cause in words and as a kind for the owner.
    void causesInWords_data()
    {
        // The cause travels as an `int`, which a data column can hold without registering the enum
        // as a type.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("words");
        QTest::addColumn<int>("cause");
        QTest::newRow("nothing listens") << "closed port"
                                         << "not reached (connection refused: nothing listens there)"
                                         << int(LinkProblem::Refused);
        QTest::newRow("unknown name") << "unknown name"
                                      << "not reached (name not found)" << int(LinkProblem::NameNotFound);
        QTest::newRow("connect never answered")
            << "never answers"
            << "not reached (timeout: no answer to the connection)" << int(LinkProblem::NoAnswer);
        QTest::newRow("TLS handshake never answered")
            << "silent TLS"
            << "not reached (timeout: no answer to the TLS handshake)" << int(LinkProblem::TlsNoAnswer);
        QTest::newRow("broker's certificate from another authority")
            << "foreign ca"
            << "certificate not trusted: the broker's certificate is not signed by the ca given"
            << int(LinkProblem::CertificateNotTrusted);
    }

    void causesInWords()
    {
        QFETCH(QString, setup);
        QFETCH(QString, words);
        QFETCH(int, cause);
        BrokenLink broken(setup);
        MqttOptions o;
        o.clientId = "test-words";
        QString error;
        QVERIFY2(broken.Prepare(&o, &error), qPrintable(error));
        MqttClient client(o);
        NoticeLog log(client);
        ProblemLog problems(client);
        QVERIFY(client.Start());
        QVERIFY(log.WaitFor(words));
        // The notice and the problem are separate signals, so seeing the words does not yet mean
        // the kind has arrived.
        QVERIFY(QTest::qWaitFor([&] { return !problems.causes.isEmpty(); }, kWaitMs));
        QCOMPARE(int(problems.causes.first()), cause);
        QVERIFY(!log.lines.join('\n').contains("Unknown error"));
    }

    void aBrokerThatStopsAnsweringIsLostToTheKeepalive()
    {
        ConnectedClient link;
        QString error;
        QVERIFY2(link.Connect("test-k", &error), qPrintable(error));
        NoticeLog log(*link.client);
        ProblemLog problems(*link.client);
        link.broker.Pause();
        // The client asks after a keepalive of silence and gives up after another.
        QVERIFY(log.WaitFor("lost (timeout: the broker stopped answering (keepalive)); retrying", 25000));
        // `value(0)` gives a default on an empty list where `first()` would stop the test program,
        // so a missing report shows up as an ordinary failed comparison.
        QCOMPARE(problems.causes.value(0), LinkProblem::KeepaliveLost);
        link.broker.Kill9();
    }

    // The owner's thread is the window's: the close must end in time even
    // when the network thread is stuck where it cannot see a stop request.
    void closeEndsInTimeWhateverTheLinkIsDoing_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::newRow("name look-up that never returns") << "hanging name";
        QTest::newRow("connect never answered") << "never answers";
        QTest::newRow("TLS handshake never answered") << "silent TLS";
    }

    void closeEndsInTimeWhateverTheLinkIsDoing()
    {
        QFETCH(QString, setup);
        BrokenLink broken(setup);
        MqttOptions o;
        o.clientId = "test-close";
        QString error;
        QVERIFY2(broken.Prepare(&o, &error), qPrintable(error));
        // Look-ups left hanging by other tests may still be counted, so the wait below looks for a
        // rise over this number, not for a value above 0.
        const int hangingBefore = HangingLookups();
        auto client = std::make_unique<MqttClient>(o);
        NoticeLog log(*client);
        QVERIFY(client->Start());
        // The close must meet the client inside the look-up, so this waits for the look-up itself;
        // the other setups offer no such sign and get a fixed time.
        if (setup == "hanging name")
            QVERIFY(QTest::qWaitFor([&] { return HangingLookups() > hangingBefore; }, kWaitMs));
        else
            QTest::qWait(500); // well into the handshake
        QElapsedTimer closing;
        closing.start();
        // `Stop` may use up to 1000 ms for a farewell that cannot be delivered. The destructor is
        // timed with it, so a hang moved from one to the other would still break the 2000 ms
        // limit.
        client->Stop(MqttMessage{"t/status", "bye", 1, true}, 1000);
        client.reset();
        qInfo("closed in %lld ms", static_cast<long long>(closing.elapsed()));
        QVERIFY2(closing.elapsed() < 2000, "the close waited on the network");
    }

    void tcpNoDelayOnTheBrokerSocket()
    {
        ConnectedClient link;
        QString error;
        QVERIFY2(link.Connect("test-n", &error), qPrintable(error));
        // The broker is a process of its own, so its end of the connection is not among these
        // descriptors and exactly one socket is expected.
        const SocketsTo sockets = OurSocketsTo(link.broker.Port());
        QCOMPARE(sockets.count, 1);
        QCOMPARE(sockets.noDelay, 1);
    }

    // Subscriptions made while the connection is being accepted, the moment
    // the client subscribes its list, are neither lost nor left for the next
    // connection.
    void subscriptionsMadeWhileConnectingAreKept()
    {
        QTemporaryDir dir;
        TestBroker broker(dir.path());
        QString error;
        QVERIFY2(broker.Start(&error), qPrintable(error));
        MqttClient client(Options(broker, "test-s"));
        QSignalSpy received(&client, &MqttClient::messageReceived);
        for (int k = 0; k < 50; ++k) // a list long enough that subscribing it takes a while
            client.Subscribe("early/" + QByteArray::number(k), 0);
        QVERIFY(client.Start());
        int made = 0;
        QElapsedTimer waiting;
        waiting.start();
        // No event loop runs here; `IsConnected` changes from the client's own thread, so
        // subscriptions keep coming in right through the moment of connecting.
        while (!client.IsConnected() && waiting.elapsed() < kWaitMs) {
            client.Subscribe("s/" + QByteArray::number(made++), 0);
            QTest::qSleep(0);
        }
        // Twenty more straight after the connection, while the client may still be working through
        // its list. With 30 made in the loop, `made` is now 50 and 50 messages are expected.
        for (int k = 0; k < 20; ++k)
            client.Subscribe("s/" + QByteArray::number(made++), 0);
        QVERIFY(client.IsConnected());
        qInfo("%d subscriptions made around the connect", made);
        QTest::qWait(300); // the broker has taken every SUBSCRIBE sent so far
        // The client publishes to itself, one message for each topic of the "s/" series; a lost
        // subscription shows as a missing message.
        for (int k = 0; k < made; ++k)
            QVERIFY(client.Publish({"s/" + QByteArray::number(k), "x", 0, false}));
        QVERIFY(QTest::qWaitFor([&] { return received.size() >= made; }, kWaitMs));
        // The wait above ends as soon as enough messages are in; this pause gives any surplus ones
        // time to arrive before the exact count.
        QTest::qWait(200);
        QCOMPARE(received.size(), made); // each once: subscribed once
    }

    // A broker away for 8 s: the client is back within the capped pause,
    // and what its owner sends on the return reaches a reader in time.
    void anAlarmReachesTheBrokerSoonAfterItsReturn()
    {
        ConnectedClient link;
        QString error;
        QVERIFY2(link.Connect("test-o", &error), qPrintable(error));
        TestBroker& broker = link.broker;
        MqttClient& client = *link.client;
        QSignalSpy lost(&client, &MqttClient::disconnected);
        bool raised = false; // raised at the bedside during the outage, kept by the owner
        // Plays the owner's part: a message kept during the outage is sent as soon as the
        // connection returns. `raised` stays false until the loss is seen, so nothing is sent
        // earlier.
        QObject::connect(&client, &MqttClient::connected, [&] {
            if (raised)
                client.Publish({"t/event", "alarm_raised", 1, false});
        });
        broker.Stop();
        QVERIFY(lost.wait(kWaitMs));
        raised = true;
        QTest::qWait(8000);
        QVERIFY2(broker.Start(&error), qPrintable(error));
        QElapsedTimer back;
        back.start();
        TestSubscriber reader(broker, "t/#");
        // The message is not retained, so the reader must be subscribed before the client comes
        // back or it would never see it.
        QVERIFY2(reader.Start(&error), qPrintable(error));
        QVERIFY(reader.WaitFor([](const auto& all) { return Has(all, "t/event", "alarm_raised", false); }, kWaitMs));
        qInfo("the alarm reached the broker %lld ms after its return", static_cast<long long>(back.elapsed()));
        // The clock started once the broker was up, so the 6 s cover the rest of the client's
        // pause, the connection and the delivery.
        QVERIFY(back.elapsed() <= 6000);
    }

    // QtTest calls this after the last test. The client with the hanging name was closed while its
    // look-up was still stuck, so the look-ups are let go here.
    void cleanupTestCase() { ReleaseHangingLookups(); }

    void tlsWithClientCertificate()
    {
        QTemporaryDir dir;
        TestBroker broker(dir.path());
        QString error, cert, key;
        // The order matters: the authority has to exist before it can sign a client certificate,
        // and the broker is started last, with all its settings in place.
        QVERIFY2(broker.EnableTls(&error), qPrintable(error));
        broker.UseCertificateIdentity();
        QVERIFY2(broker.MakeClientCert("bed7", &cert, &key, &error), qPrintable(error));
        QVERIFY2(broker.Start(&error), qPrintable(error));
        // This broker asks every client for a certificate, so the subscriber has to show one as
        // well.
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
        // A different id, because a broker drops an existing connection when another client
        // arrives with the same one.
        bare.clientId = "test-e";
        // The CA file stays, so the broker's certificate is still accepted and only the client's
        // missing one can be the cause.
        bare.broker.certFile.clear();
        bare.broker.keyFile.clear();
        MqttClient anonymous(bare);
        NoticeLog log(anonymous);
        QVERIFY(anonymous.Start());
        // Any notice naming the address ends this wait, even one of success, so it is the next
        // check that decides.
        QVERIFY(log.WaitFor("127.0.0.1:"));
        QVERIFY(!anonymous.IsConnected());
    }
};

// Creates an application object without a display: the signals and timed waits need an event loop,
// but no window is shown.
QTEST_GUILESS_MAIN(MqttClientTest)
#include "MqttClientTest.moc"
