/*
 * Runs Mosquitto and its command-line subscriber as child processes and drives them by process id.
 * A broker's settings are only collected until Start, which picks a port, writes the password, ACL
 * and configuration files into the test's folder and waits until a TCP connect succeeds.
 * Certificates are the exception: they are made at once by openssl, and the CA has to exist before
 * a client certificate can be signed. The subscriber's printed output is gathered in a buffer, cut
 * into lines and turned into messages whenever the test asks for them.
 */
#include "support/TestBroker.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <csignal>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nimbrel::testing {

namespace {
constexpr int kStartTimeoutMs = 10000;
const QByteArray kMessageMark = "MSG ";

// The broker and the subscriber end with the test, even when it crashes.
std::unique_ptr<QProcess> ChildOfTheTest()
{
    auto process = std::make_unique<QProcess>();
    // The modifier runs in the child between fork and exec, and the setting outlives the exec.
    // Linux ties it to the thread that started the child, so a server started from a short-lived
    // thread ends with that thread.
    process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    return process;
}

bool WriteFile(const QString& path, const QByteArray& bytes, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        *error = path + QStringLiteral(": ") + f.errorString();
        return false;
    }
    return true;
}
} // namespace

int FreeLoopbackPort()
{
    // Port 0 lets the kernel choose. The listener closes on return, which frees the port for the
    // server the caller is about to start.
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : 0;
}

std::unique_ptr<QProcess> StartServer(const QString& program, const QStringList& args, int port, QString* error)
{
    auto process = ChildOfTheTest();
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(program, args);
    if (!process->waitForStarted(kStartTimeoutMs)) {
        *error = program + QStringLiteral(" does not start: ") + process->errorString();
        return nullptr;
    }
    const QDeadlineTimer deadline(kStartTimeoutMs);
    // The deadline is tested only here. One round takes up to 200 ms for the probe and 50 ms for
    // the pause, so the wait can run about a quarter of a second past the 10 s.
    while (!deadline.hasExpired()) {
        if (process->state() == QProcess::NotRunning) {
            *error = QStringLiteral("%1 ended at start (port %2 taken?)").arg(program).arg(port);
            return nullptr;
        }
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
        if (probe.waitForConnected(200))
            return process;
        QThread::msleep(50);
    }
    *error = QStringLiteral("%1 does not listen on port %2").arg(program).arg(port);
    ::kill(static_cast<pid_t>(process->processId()), SIGKILL);
    // Collects the killed child, so that the QProcess is not destroyed while its program still
    // runs.
    process->waitForFinished(5000);
    return nullptr;
}

void EndServer(QProcess* process)
{
    if (!process || process->state() == QProcess::NotRunning)
        return;
    ::kill(static_cast<pid_t>(process->processId()), SIGTERM);
    // A process frozen by SIGSTOP keeps SIGTERM pending. A broker still paused therefore uses up
    // these 5 s and is ended by the SIGKILL, which works on a stopped process too.
    if (!process->waitForFinished(5000)) {
        ::kill(static_cast<pid_t>(process->processId()), SIGKILL);
        process->waitForFinished(5000);
    }
}

bool RunTool(const QString& program, const QStringList& args, QString* error, int timeoutMs)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // The order matters: the exit code means something only after a normal exit, and that is known
    // only once the program has finished. Start and finish each get the full timeoutMs, so a call
    // may last up to twice that.
    if (!p.waitForStarted(timeoutMs) || !p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit ||
        p.exitCode() != 0) {
        *error = program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(p.readAll());
        // Still running here means that the wait for the end timed out.
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(1000);
        }
        return false;
    }
    return true;
}

TestBroker::TestBroker(QString folder) : m_folder(std::move(folder)) {}

TestBroker::~TestBroker() { Stop(); }

void TestBroker::AddUser(const QString& name, const QString& password) { m_users << name + u':' + password; }

void TestBroker::SetAcl(const QString& text) { m_acl = text; }

bool TestBroker::EnableTls(QString* error)
{
    const QString ca = CaFile(), caKey = m_folder + QStringLiteral("/ca.key");
    const QString key = m_folder + QStringLiteral("/server.key"), csr = m_folder + QStringLiteral("/server.csr");
    const QString cert = m_folder + QStringLiteral("/server.crt"), ext = m_folder + QStringLiteral("/server.ext");
    if (!RunTool(QStringLiteral("openssl"),
                 {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=nimbrel test CA",
                  "-keyout", caKey, "-out", ca},
                 error))
        return false;
    if (!WriteFile(ext, "subjectAltName=IP:127.0.0.1,DNS:localhost\n", error))
        return false;
    if (!RunTool(QStringLiteral("openssl"),
                 {"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost", "-keyout", key, "-out", csr},
                 error))
        return false;
    if (!RunTool(QStringLiteral("openssl"),
                 {"x509", "-req", "-in", csr, "-CA", ca, "-CAkey", caKey, "-CAcreateserial", "-days", "2", "-extfile",
                  ext, "-out", cert},
                 error))
        return false;
    // Set only when every file exists, so after a failure WriteConfig does not point the broker at
    // missing certificates.
    m_tls = true;
    return true;
}

// Needs a successful EnableTls first, since it signs with the ca.crt and ca.key left in the
// folder. Both output paths are filled in before openssl runs, so they are set even when the call
// fails.
bool TestBroker::MakeClientCert(const QString& name, QString* certFile, QString* keyFile, QString* error)
{
    const QString base = m_folder + QStringLiteral("/client-") + name;
    *certFile = base + QStringLiteral(".crt");
    *keyFile = base + QStringLiteral(".key");
    const QString csr = base + QStringLiteral(".csr");
    if (!RunTool(QStringLiteral("openssl"),
                 {"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=" + name, "-keyout", *keyFile, "-out", csr},
                 error))
        return false;
    ::chmod(QFile::encodeName(*keyFile).constData(), 0600);
    return RunTool(QStringLiteral("openssl"),
                   {"x509", "-req", "-in", csr, "-CA", CaFile(), "-CAkey", m_folder + QStringLiteral("/ca.key"),
                    "-CAcreateserial", "-days", "2", "-out", *certFile},
                   error);
}

bool TestBroker::WriteConfig(QString* error)
{
    QByteArray conf;
    // With false, the password, ACL and anonymous settings below hold for the whole broker and not
    // for a single listener.
    conf += "per_listener_settings false\n";
    conf += "listener " + QByteArray::number(m_port) + " 127.0.0.1\n";
    conf += "persistence " + QByteArray(m_persistence ? "true" : "false") + "\n";
    if (m_persistence)
        conf += "persistence_location " + m_folder.toLocal8Bit() + "/\n";
    // Started as root the broker would become the "mosquitto" user, who may
    // not read the test's private folder: it stays who we are.
    if (const passwd* me = ::getpwuid(::getuid()))
        conf += "user " + QByteArray(me->pw_name) + "\n";
    conf += "log_dest stderr\n";
    conf += "log_type error\nlog_type warning\n";
    if (m_tls) {
        conf += "cafile " + CaFile().toLocal8Bit() + "\n";
        conf += "certfile " + (m_folder + QStringLiteral("/server.crt")).toLocal8Bit() + "\n";
        conf += "keyfile " + (m_folder + QStringLiteral("/server.key")).toLocal8Bit() + "\n";
        // Without certificate identity a TLS client may connect with no certificate of its own.
        // These lines are written only in the TLS branch, so UseCertificateIdentity needs
        // EnableTls as well.
        conf += "require_certificate " + QByteArray(m_identityFromCert ? "true" : "false") + "\n";
        if (m_identityFromCert)
            conf += "use_identity_as_username true\n";
    }
    if (!m_users.isEmpty()) {
        const QString passwords = m_folder + QStringLiteral("/passwords");
        // Without -c, mosquitto_passwd adds to a file that must already exist, so each start
        // begins with a new empty one and enters all users again.
        QFile::remove(passwords);
        WriteFile(passwords, {}, error);
        for (const QString& entry : m_users) {
            // Cut at the first colon: "ann:a:b" gives user "ann" and password "a:b". A password
            // may hold colons, a user name may not.
            const qsizetype colon = entry.indexOf(u':');
            if (!RunTool(QStringLiteral("mosquitto_passwd"), {"-b", passwords, entry.left(colon), entry.mid(colon + 1)},
                         error))
                return false;
        }
        conf += "password_file " + passwords.toLocal8Bit() + "\n";
    }
    // Anonymous clients get in only when neither users nor certificate identity are set up.
    conf += "allow_anonymous " + QByteArray(m_users.isEmpty() && !m_identityFromCert ? "true" : "false") + "\n";
    if (!m_acl.isEmpty()) {
        const QString acl = m_folder + QStringLiteral("/acl");
        if (!WriteFile(acl, m_acl.toUtf8(), error))
            return false;
        conf += "acl_file " + acl.toLocal8Bit() + "\n";
    }
    // Copied byte for byte, so the lines passed to AddConfig must bring their own line ends.
    conf += m_extraConfig;
    return WriteFile(m_folder + QStringLiteral("/mosquitto.conf"), conf, error);
}

bool TestBroker::Start(QString* error)
{
    // A running broker is left as it is: settings changed meanwhile reach the configuration file
    // only at the next start after it has ended.
    if (Running())
        return true;
    // Chosen once and then kept, so clients find a restarted broker at the same port.
    if (m_port == 0 && (m_port = FreeLoopbackPort()) == 0) {
        *error = QStringLiteral("no free loopback port");
        return false;
    }
    if (!WriteConfig(error))
        return false;
    m_process =
        StartServer(QStringLiteral("mosquitto"), {"-c", m_folder + QStringLiteral("/mosquitto.conf")}, m_port, error);
    return m_process != nullptr;
}

bool TestBroker::Running() const { return m_process && m_process->state() != QProcess::NotRunning; }

void TestBroker::Stop() { EndServer(m_process.get()); }

void TestBroker::Pause()
{
    if (Running())
        ::kill(static_cast<pid_t>(m_process->processId()), SIGSTOP);
}

// Waits for the end, so a Start right afterwards sees the broker as not running and launches a new
// one. SIGKILL cannot be caught, so the broker gets no chance to save anything on its way out.
void TestBroker::Kill9()
{
    if (!Running())
        return;
    ::kill(static_cast<pid_t>(m_process->processId()), SIGKILL);
    m_process->waitForFinished(5000);
}

// Does not wait for any effect: after a signal that ends the broker, Running() may stay true for a
// while.
void TestBroker::Signal(int signal)
{
    if (Running())
        ::kill(static_cast<pid_t>(m_process->processId()), signal);
}

// Keeps a reference to the broker, which must outlive the subscriber. The port is read in Start,
// so the broker has to be started before that.
TestSubscriber::TestSubscriber(const TestBroker& broker, const QString& filter, const QStringList& extraArgs)
    : m_broker(broker), m_filter(filter), m_extraArgs(extraArgs)
{}

TestSubscriber::~TestSubscriber() { Stop(); }

bool TestSubscriber::Start(QString* error)
{
    m_process = ChildOfTheTest();
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    // -d makes mosquitto_sub print its protocol steps, among them the confirmation awaited below.
    // The mark at the head of the format tells messages from those lines; %r is the retained flag,
    // %t the topic and %p the payload.
    QStringList args{"-h",
                     "127.0.0.1",
                     "-p",
                     QString::number(m_broker.Port()),
                     "-t",
                     m_filter,
                     "-q",
                     "1",
                     "-d",
                     "-F",
                     QString::fromLatin1(kMessageMark) + QStringLiteral("%r %t %p")};
    // Line-buffered, so that the subscription's confirmation is seen at once.
    m_process->start(QStringLiteral("stdbuf"), QStringList{"-oL", "mosquitto_sub"} + args + m_extraArgs);
    // stdbuf replaces itself with mosquitto_sub, so the process id that Stop signals is the
    // subscriber's own.
    if (!m_process->waitForStarted(5000)) {
        *error = QStringLiteral("mosquitto_sub does not start");
        return false;
    }
    const QDeadlineTimer deadline(kStartTimeoutMs);
    while (!deadline.hasExpired() && m_process->state() == QProcess::Running) {
        m_process->waitForReadyRead(100);
        const QByteArray out = m_process->readAllStandardOutput();
        m_partial += out;
        // Searched in all the output so far, because the confirmation may arrive split over two
        // reads. Messages that came along with it are in the same buffer and are parsed at once.
        if (m_partial.contains("Subscribed (mid")) {
            ReadLines();
            return true;
        }
    }
    *error = QStringLiteral("mosquitto_sub did not subscribe: ") + QString::fromLocal8Bit(m_partial) +
             QString::fromLocal8Bit(m_process->readAllStandardError());
    return false;
}

void TestSubscriber::Stop()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        ::kill(static_cast<pid_t>(m_process->processId()), SIGTERM);
        if (!m_process->waitForFinished(3000)) {
            m_process->kill();
            m_process->waitForFinished(3000);
        }
    }
}

void TestSubscriber::ReadLines()
{
    if (m_process)
        m_partial += m_process->readAllStandardOutput();
    qsizetype nl;
    // Takes complete lines only; an unfinished last line stays in m_partial until the rest of it
    // arrives.
    while ((nl = m_partial.indexOf('\n')) >= 0) {
        const QByteArray line = m_partial.left(nl);
        m_partial.remove(0, nl + 1);
        if (!line.startsWith(kMessageMark))
            continue;
        // For "MSG 1 a/b hi there" the rest is "1 a/b hi there", with s1 = 1 and s2 = 5. The topic
        // is the 3 characters from position 2, "a/b", and the payload is all from position 6,
        // spaces included.
        const QByteArray rest = line.mid(kMessageMark.size());
        const qsizetype s1 = rest.indexOf(' ');
        const qsizetype s2 = rest.indexOf(' ', s1 + 1);
        ReceivedMessage m;
        m.retained = rest.left(s1) == "1";
        m.topic = QString::fromUtf8(rest.mid(s1 + 1, (s2 < 0 ? rest.size() : s2) - s1 - 1));
        m.payload = s2 < 0 ? QByteArray() : rest.mid(s2 + 1);
        m_messages << m;
    }
}

// The predicate gets all messages since the start, not just new ones. It is tested before the
// deadline, so even a timeout of 0 checks once what has already arrived.
bool TestSubscriber::WaitFor(const std::function<bool(const QList<ReceivedMessage>&)>& done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        ReadLines();
        if (done(m_messages))
            return true;
        if (deadline.hasExpired())
            return false;
        // Keeps the test's own event loop turning, so that Qt objects on this thread, such as a
        // client under test, can work during the wait.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (m_process)
            m_process->waitForReadyRead(20);
    }
}

// The list behind the returned reference grows when a later call reads more output; copy it to
// keep a snapshot.
const QList<ReceivedMessage>& TestSubscriber::Messages()
{
    ReadLines();
    return m_messages;
}

// Compares only the end of the topic, so "temp" matches "a/temp" and "a/lowtemp" alike. Matches
// keep their order of arrival.
QList<ReceivedMessage> TestSubscriber::OnTopic(const QString& suffix)
{
    QList<ReceivedMessage> out;
    for (const ReceivedMessage& m : Messages())
        if (m.topic.endsWith(suffix))
            out << m;
    return out;
}

} // namespace nimbrel::testing
