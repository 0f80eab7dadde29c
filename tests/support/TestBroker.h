#pragma once
// A real Mosquitto broker for the ward's tests: its own configuration in a
// folder of the test's, a free loopback port, users made with
// mosquitto_passwd and certificates made with openssl at test time, ended
// by its process id. And an independent subscriber (mosquitto_sub) that
// records what really arrives.
#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace nimbrel::testing {

class TestBroker {
public:
    explicit TestBroker(QString folder);
    ~TestBroker();

    // Before Start: a password file holding these users (anonymous clients are then refused).
    void AddUser(const QString& name, const QString& password);
    // Before Start: the broker's ACL file, as text.
    void SetAcl(const QString& text);
    // Before Start: TLS only, with a CA of its own that signs the broker's certificate
    // (for 127.0.0.1) and every client certificate made by MakeClientCert.
    bool EnableTls(QString* error);
    // A client certificate and key (mode 600) signed by the CA; the CN is the name.
    bool MakeClientCert(const QString& name, QString* certFile, QString* keyFile, QString* error);
    // Client certificates name the user (use_identity_as_username).
    void UseCertificateIdentity() { m_identityFromCert = true; }
    // Before Start: sessions and queued messages survive a restart (saved in the folder).
    void KeepSessions() { m_persistence = true; }
    // Before Start: lines added to the broker's configuration as they are.
    void AddConfig(const QByteArray& lines) { m_extraConfig += lines; }

    // Starts the broker and waits, bounded, until it accepts connections. A
    // restart keeps the port.
    bool Start(QString* error);
    void Stop();             // SIGTERM, by pid; waits for it to end
    void Kill9();            // SIGKILL, by pid
    void Pause();            // SIGSTOP, by pid: the broker holds its connections and answers nothing
    void Signal(int signal); // any other, by pid: SIGSTOP and SIGCONT freeze and thaw it
    bool Running() const;

    int Port() const { return m_port; }
    QString CaFile() const { return m_folder + QStringLiteral("/ca.crt"); }
    QString Folder() const { return m_folder; }

private:
    bool WriteConfig(QString* error);

    QString m_folder;
    int m_port = 0;
    QStringList m_users; // "name:password"
    QString m_acl;
    bool m_tls = false;
    bool m_identityFromCert = false;
    bool m_persistence = false;
    QByteArray m_extraConfig;
    std::unique_ptr<QProcess> m_process;
};

struct ReceivedMessage {
    QString topic;
    bool retained = false;
    QByteArray payload;
};

class TestSubscriber {
public:
    // extraArgs: e.g. {"-u", user, "-P", password} or TLS options.
    TestSubscriber(const TestBroker& broker, const QString& filter, const QStringList& extraArgs = {});
    ~TestSubscriber();

    bool Start(QString* error); // returns once the subscription is made (bounded wait)
    void Stop();

    // Waits, up to timeoutMs of real time, until the predicate holds for the messages so far.
    bool WaitFor(const std::function<bool(const QList<ReceivedMessage>&)>& done, int timeoutMs);
    const QList<ReceivedMessage>& Messages();
    QList<ReceivedMessage> OnTopic(const QString& suffix);

private:
    void ReadLines();

    const TestBroker& m_broker;
    QString m_filter;
    QStringList m_extraArgs;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_partial;
    QList<ReceivedMessage> m_messages;
};

// A free TCP port on 127.0.0.1, or 0.
int FreeLoopbackPort();
// A server started as a child of the test (it dies with the test), returned
// once it accepts connections on `port` (bounded); null with the reason otherwise.
std::unique_ptr<QProcess> StartServer(const QString& program, const QStringList& args, int port, QString* error);
// SIGTERM by its pid, then SIGKILL if it has not ended within 5 s.
void EndServer(QProcess* process);

// Runs a program to its end (bounded); false with its output in error otherwise.
bool RunTool(const QString& program, const QStringList& args, QString* error, int timeoutMs = 20000);

} // namespace nimbrel::testing
