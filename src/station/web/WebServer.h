#pragma once
// The ward served to the nurses' browsers: HTTPS only, on the address and port
// of station.conf, with the certificate the ward's CA signed for it. Nothing
// of the ward leaves without a session: the page, its script and the live
// channel (a WebSocket at /ws) each ask for the session's cookie, and a
// request another site's page started is refused by its Origin. The channel
// carries the ward's picture (WardJson.h) when it opens, each new picture it
// is given, and a beat every kBeatMs between.
//
// It lives on a thread of its own (WebFeed.h), so that TLS handshakes and a
// login's slow digest never hold up the station's window, and it knows the
// ward only by the pictures it is handed: it reads nothing of the station.
//
// A secondary means of alarm: the bedside keeps sounding and the station too;
// a page that is not live says so on itself.
#include "config/StationConfig.h"
#include "station/web/LoginLimiter.h"
#include "station/web/WebSessions.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponse;
class QSslServer;
class QWebSocket;

namespace nimbrel::station::web {

inline constexpr int kBeatMs = 5000;

class WebServer final : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<std::int64_t()>;

    WebServer(config::StationWeb settings, Clock clock);
    ~WebServer() override;

    // Listens; why not, in words, or empty. On the server's thread.
    QString Start();
    quint16 Port() const;
    // The ward's picture now: every open page is sent it, and every page that opens.
    Q_INVOKABLE void ShowWard(const QByteArray& picture);

private:
    struct Client {
        QWebSocket* socket = nullptr;
        QByteArray token;
    };

    void Route();
    QHttpServerResponse Login(const QHttpServerRequest& request);
    QHttpServerResponse Logout(const QHttpServerRequest& request);
    QHttpServerResponse Page(const QHttpServerRequest& request, const QString& file, const QByteArray& type);
    bool HasSession(const QHttpServerRequest& request);
    void TakeWebSocket();
    void Beat();
    void Drop(QWebSocket* socket);

    config::StationWeb m_settings;
    Clock m_clock;
    std::unique_ptr<QHttpServer> m_http;
    QSslServer* m_tls = nullptr;    // the HTTP server's
    std::atomic<quint16> m_port{0}; // asked from the station's thread
    WebSessions m_sessions;
    LoginLimiter m_limiter;
    std::vector<Client> m_clients;
    QByteArray m_picture; // the ward as last handed over
    QTimer m_beat{this};  // moves to the server's thread with it
};

} // namespace nimbrel::station::web
