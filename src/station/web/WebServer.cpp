/*
 * Serves the ward's page over HTTPS and pushes the ward's picture to logged-in browsers over
 * WebSockets. Start prepares the certificate, TLS and routes, then listens, and starts the beat
 * last. A login passes the origin check, the limiter and the password check before a session is
 * opened; its token comes back in a cookie and is looked up again for each guarded page, at the
 * channel's handshake and at each beat. m_clients pairs each socket with its token, and an empty
 * token marks a socket being closed, which gets no more pictures or beats. Apart from the atomic
 * port, the state has no lock and belongs to the server's thread.
 */
#include "station/web/WebServer.h"

#include "station/web/PasswordFile.h"
#include "station/web/WardJson.h"

#include <QFile>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QUrlQuery>
#include <QWebSocket>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace nimbrel::station::web {

namespace {

using Status = QHttpServerResponse::StatusCode;

constexpr quint64 kMostIncomingBytes = 4096;

// Reads from the Qt resources built into the program. The names come from literals in this code,
// not from the request's path; a name that is not found gives an empty body.
QByteArray Resource(const QString& file)
{
    QFile f(QStringLiteral(":/web/") + file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every answer: never kept by a cache, never framed by another page, nothing
// loaded but the station's own, nothing told to another site of where the
// nurse came from.
QHttpServerResponse Answer(const QByteArray& type, const QByteArray& body, Status status = Status::Ok)
{
    QHttpServerResponse r(type, body, status);
    r.setHeader("Cache-Control", "no-store");
    r.setHeader("X-Content-Type-Options", "nosniff");
    // Not no-referrer: a browser then sends its own form posts with "Origin: null".
    r.setHeader("Referrer-Policy", "same-origin");
    // 365 days of 86400 seconds, during which the browser refuses plain HTTP for this host name.
    r.setHeader("Strict-Transport-Security", "max-age=31536000");
    // This policy also blocks inline scripts and styles, so the page's script and look have to
    // stay in files of their own.
    r.setHeader(
        "Content-Security-Policy",
        "default-src 'self'; connect-src 'self'; img-src 'self' data:; frame-ancestors 'none'; form-action 'self'");
    return r;
}

// A 303 makes the browser fetch the new place with GET even after a POST, so reloading the page
// after a login does not send the password again.
QHttpServerResponse SeeOther(const QByteArray& where)
{
    QHttpServerResponse r = Answer("text/plain", {}, Status::SeeOther);
    r.setHeader("Location", where);
    return r;
}

QHttpServerResponse LoginPage(const QString& message, Status status)
{
    QByteArray page = Resource(QStringLiteral("login.html"));
    // Escaped before it goes into the HTML, so a message may hold any text; an empty one just
    // removes the placeholder.
    page.replace("{{message}}", message.toHtmlEscaped().toUtf8());
    return Answer("text/html; charset=utf-8", page, status);
}

// A request a page of this server made: its Origin names this server, as
// the browser reached it. A page of another site, or none, is refused.
bool SameOrigin(const QByteArray& origin, const QByteArray& host)
{
    return !host.isEmpty() && origin == "https://" + host;
}

// Decoded only after QUrlQuery has split the pairs, so an encoded '&' or '=' in a password stays
// part of it.
QString FormValue(const QUrlQuery& form, const QString& key) { return form.queryItemValue(key, QUrl::FullyDecoded); }

} // namespace

WebServer::WebServer(config::StationWeb settings, Clock clock)
    : m_settings(std::move(settings)), m_clock(std::move(clock))
{
    // Only connected here. Start starts the timer, because a QTimer has to be started on the
    // thread it lives on.
    connect(&m_beat, &QTimer::timeout, this, &WebServer::Beat);
}

WebServer::~WebServer()
{
    // A socket deleted says it disconnected: it must not find itself in the list then.
    const std::vector<Client> clients = std::exchange(m_clients, {});
    for (const Client& c : clients) {
        // Cuts the connection to Drop, so deleting the socket queues no call on a server that is
        // going away.
        c.socket->disconnect(this);
        delete c.socket;
    }
}

QString WebServer::Start()
{
    QFile certFile(m_settings.certFile);
    QFile keyFile(m_settings.keyFile);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
        return QStringLiteral("the web's certificate or key cannot be read");
    const QList<QSslCertificate> chain = QSslCertificate::fromData(certFile.readAll(), QSsl::Pem);
    const QByteArray keyPem = keyFile.readAll();
    // The PEM does not tell the caller its algorithm, so EC is tried and then RSA; a key of the
    // other kind comes out null. The bytes are read once and kept, since a second readAll() would
    // find the file at its end.
    QSslKey key(keyPem, QSsl::Ec, QSsl::Pem);
    if (key.isNull())
        key = QSslKey(keyPem, QSsl::Rsa, QSsl::Pem);
    if (chain.isEmpty() || key.isNull())
        return QStringLiteral("the web's certificate or key is not PEM");

    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // The server's own certificate must come first in the file, with any intermediate ones after
    // it.
    tls.setLocalCertificate(chain.first());
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(key);
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone); // the nurse proves herself by her password

    // Made here and not in the constructor: a QObject belongs to the thread that creates it, and
    // Start runs on the server's thread.
    m_http = std::make_unique<QHttpServer>();
    Route();
    connect(m_http.get(), &QHttpServer::newWebSocketConnection, this, &WebServer::TakeWebSocket);
    m_tls = new QSslServer(m_http.get());
    m_tls->setSslConfiguration(tls);
    if (!m_tls->listen(m_settings.address, m_settings.port))
        return QStringLiteral("cannot listen on %1:%2: %3")
            .arg(m_settings.address.toString())
            .arg(m_settings.port)
            .arg(m_tls->errorString());
    // Bound only once it listens, and after Route(), so the first request already finds its
    // handler.
    m_http->bind(m_tls);
    // Asked of the socket, not taken from the settings: with a configured port of 0 the system
    // picks one. Until this line Port() gives 0.
    m_port = m_tls->serverPort();
    m_beat.start(kBeatMs);
    return {};
}

quint16 WebServer::Port() const { return m_port; }

void WebServer::Route()
{
    m_http->route(QStringLiteral("/"), QHttpServerRequest::Method::Get, [this](const QHttpServerRequest& request) {
        return Page(request, QStringLiteral("index.html"), "text/html; charset=utf-8");
    });
    m_http->route(QStringLiteral("/ward.js"), QHttpServerRequest::Method::Get,
                  [this](const QHttpServerRequest& request) {
                      return Page(request, QStringLiteral("ward.js"), "text/javascript; charset=utf-8");
                  });
    // The look of the login page too: nothing of the ward in it.
    m_http->route(QStringLiteral("/ward.css"), QHttpServerRequest::Method::Get,
                  [] { return Answer("text/css; charset=utf-8", Resource(QStringLiteral("ward.css"))); });
    m_http->route(QStringLiteral("/login"), QHttpServerRequest::Method::Get, [] { return LoginPage({}, Status::Ok); });
    m_http->route(QStringLiteral("/login"), QHttpServerRequest::Method::Post,
                  [this](const QHttpServerRequest& request) { return Login(request); });
    // The live channel's handshake: answered here when refused, else left to
    // the WebSocket server, which the HTTP server hands it to.
    m_http->route(QStringLiteral("/ws"), QHttpServerRequest::Method::Get,
                  [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
                      // Browsers do not apply the same-origin rule to WebSockets, so a page of
                      // another site could try to open this channel; the Origin header tells it
                      // apart. Writing nothing is what lets the handshake go on.
                      if (!SameOrigin(request.value("Origin"), request.value("Host")))
                          responder.write("refused: not a page of this station\n", "text/plain",
                                          QHttpServerResponder::StatusCode::Forbidden);
                      else if (!HasSession(request))
                          responder.write("refused: log in first\n", "text/plain",
                                          QHttpServerResponder::StatusCode::Unauthorized);
                  });
    m_http->route(QStringLiteral("/logout"), QHttpServerRequest::Method::Post,
                  [this](const QHttpServerRequest& request) { return Logout(request); });
}

bool WebServer::HasSession(const QHttpServerRequest& request)
{
    return m_sessions.User(SessionToken(request.value("Cookie")), m_clock()).has_value();
}

QHttpServerResponse WebServer::Page(const QHttpServerRequest& request, const QString& file, const QByteArray& type)
{
    if (!HasSession(request))
        return SeeOther("/login");
    return Answer(type, Resource(file));
}

QHttpServerResponse WebServer::Login(const QHttpServerRequest& request)
{
    if (!SameOrigin(request.value("Origin"), request.value("Host")))
        return Answer("text/plain", "refused: not a page of this station\n", Status::Forbidden);
    QString body = QString::fromUtf8(request.body());
    // A form sends a space as '+', which QUrlQuery leaves as it is, while a typed plus arrives as
    // %2B. So "a b+c" comes in as "a+b%2Bc", becomes "a%20b%2Bc" here and decodes to "a b+c".
    body.replace(u'+', QStringLiteral("%20"));
    const QUrlQuery form(body);
    const QString user = FormValue(form, QStringLiteral("user"));
    const QString password = FormValue(form, QStringLiteral("password"));
    const QString address = request.remoteAddress().toString();
    const std::int64_t now = m_clock();
    // Asked before the file is read or a digest computed. With kMostFailures at 5, the fifth wrong
    // password within a minute still gets the 401 page and the sixth try gets this one. A refused
    // try is not recorded, so trying again does not lengthen the wait.
    if (!m_limiter.Allowed(address, user, now))
        return LoginPage(QStringLiteral("ログインの失敗が続きました。1分後にもう一度どうぞ"), Status::TooManyRequests);

    // No error is asked for: a line that cannot be read only shuts out the user it was for.
    const PasswordEntries users = ReadPasswordFile(m_settings.usersFile);
    const auto it = users.find(user);
    // An unknown name costs the same hash as a known one: the time of the
    // answer does not tell which names exist.
    static const PasswordEntry stranger = MakePasswordEntry(QStringLiteral("-"));
    const bool known = it != users.end();
    const bool ok = VerifyPassword(known ? it->second : stranger, password) && known;
    if (!ok) {
        m_limiter.Failed(address, user, now);
        // Only a valid name is printed as typed. Anything else might hold a line break and pass
        // for another line of the log, so it becomes '?'.
        std::fprintf(stderr, "nimbrel-station: web: login refused for '%s' from %s\n",
                     qPrintable(IsValidUserName(user) ? user : QStringLiteral("?")), qPrintable(address));
        return LoginPage(QStringLiteral("名前かパスワードが違います"), Status::Unauthorized);
    }
    QHttpServerResponse r = SeeOther("/");
    r.setHeader("Set-Cookie", SessionCookieHeader(m_sessions.Open(user, now)));
    return r;
}

QHttpServerResponse WebServer::Logout(const QHttpServerRequest& request)
{
    if (!SameOrigin(request.value("Origin"), request.value("Host")))
        return Answer("text/plain", "refused: not a page of this station\n", Status::Forbidden);
    const QByteArray token = SessionToken(request.value("Cookie"));
    // The session ends before its sockets are closed, so a page that reconnects at once no longer
    // finds it.
    m_sessions.Close(token);
    // Closes each page open with this session, other tabs included. The list does not change under
    // the loop, because Drop is queued.
    for (const Client& c : m_clients)
        if (c.token == token)
            c.socket->close(QWebSocketProtocol::CloseCodeNormal, QStringLiteral("logged out"));
    QHttpServerResponse r = SeeOther("/login");
    r.setHeader("Set-Cookie", SessionCookieHeader({}));
    return r;
}

void WebServer::TakeWebSocket()
{
    // One signal may stand for several waiting connections, so all of them are taken.
    while (m_http->hasPendingWebSocketConnections()) {
        // From here the pointer in m_clients is the owner: Drop or the destructor deletes the
        // socket. The parent is cleared so that no other object deletes it as well.
        QWebSocket* socket = m_http->nextPendingWebSocketConnection().release();
        socket->setParent(nullptr);
        connect(socket, &QWebSocket::disconnected, this, [this, socket] { Drop(socket); });
        // A page has nothing to say on the channel: a large message is only a
        // way to fill the station's memory.
        socket->setMaxAllowedIncomingMessageSize(kMostIncomingBytes);
        socket->setMaxAllowedIncomingFrameSize(kMostIncomingBytes);
        const QNetworkRequest& handshake = socket->request();
        const QByteArray token = SessionToken(handshake.rawHeader("Cookie"));
        const bool fromHere = SameOrigin(socket->origin().toUtf8(), handshake.rawHeader("Host"));
        const bool ws = handshake.url().path() == QLatin1String("/ws");
        // The socket is judged again by its own handshake, on path, origin and session, and does
        // not lean on the /ws route having run.
        if (!ws || !fromHere || !m_sessions.User(token, m_clock())) {
            // Refused before a word of the ward is sent.
            m_clients.push_back({socket, {}});
            // Already in the list, so the destructor finds it if the server goes before the close
            // is finished. A wrong path is reported as "session" too.
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated,
                          !fromHere ? QStringLiteral("origin") : QStringLiteral("session"));
            continue;
        }
        m_clients.push_back({socket, token});
        // Empty until the first ShowWard; a page that opens earlier gets its picture from that
        // call.
        if (!m_picture.isEmpty())
            socket->sendTextMessage(QString::fromUtf8(m_picture));
    }
}

void WebServer::Drop(QWebSocket* socket)
{
    // Later, not now: a socket may say it disconnected from within a close
    // called while the list is being gone through.
    QMetaObject::invokeMethod(
        this,
        [this, socket] {
            // Taken out of the list before it is deleted, so no loop meets a dead pointer. If the
            // server is destroyed first, Qt discards this queued call, and the destructor has
            // deleted the socket.
            std::erase_if(m_clients, [socket](const Client& c) { return c.socket == socket; });
            socket->deleteLater();
        },
        Qt::QueuedConnection);
}

void WebServer::ShowWard(const QByteArray& picture)
{
    // Kept for pages that open later, which would otherwise stay blank until the ward's next
    // change.
    m_picture = picture;
    const QString text = QString::fromUtf8(picture);
    for (const Client& c : m_clients)
        if (!c.token.isEmpty())
            c.socket->sendTextMessage(text);
}

void WebServer::Beat()
{
    const std::int64_t now = m_clock();
    const QString beat = QString::fromUtf8(WardBeat());
    for (Client& c : m_clients) {
        if (c.token.isEmpty())
            continue;
        // Here an ended session loses its open channel, within about one beat of 5000 ms, though
        // the page makes no request.
        if (!m_sessions.User(c.token, now)) {
            // Cleared before the close, which may take a while to finish: meanwhile ShowWard and
            // the next Beat pass this socket by.
            c.token.clear();
            c.socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("session"));
            continue;
        }
        c.socket->sendTextMessage(beat);
    }
}

} // namespace nimbrel::station::web
