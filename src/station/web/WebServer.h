#pragma once
// The ward served to the nurses' browsers: HTTPS only, on the address and port
// of station.conf, with the certificate the ward's CA signed for it. Nothing
// of the ward leaves without a session: the page, its script and the live
// channel (a WebSocket at /ws) each ask for the session's cookie, and a
// request another site's page started is refused by its Origin. The channel
// carries the ward whole (WardJson.h) when it opens, after each change, and a
// beat every kBeatMs between.
//
// A secondary means of alarm: the bedside keeps sounding and the station too;
// a page that is not live says so on itself.
#include "config/StationConfig.h"
#include "station/web/LoginLimiter.h"
#include "station/web/WebSessions.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponse;
class QSslServer;
class QWebSocket;

namespace nimbrel::station {
class WardStation;
}

namespace nimbrel::station::web {

inline constexpr int kBeatMs = 5000;
// Changes that come together are sent as one picture, at most this often.
inline constexpr int kFewestMsBetweenPictures = 200;

class WebServer final : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<std::int64_t()>;

    WebServer(const WardStation& station, config::StationWeb settings, Clock clock);
    ~WebServer() override;

    // Listens; why not, in words, or empty.
    QString Start();
    quint16 Port() const;
    // The ward changed: every open page is sent its new picture, soon.
    void WardChanged();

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
    void SendPicture();
    void Beat();
    void Drop(QWebSocket* socket);

    const WardStation& m_station;
    config::StationWeb m_settings;
    Clock m_clock;
    std::unique_ptr<QHttpServer> m_http;
    QSslServer* m_tls = nullptr; // the HTTP server's
    WebSessions m_sessions;
    LoginLimiter m_limiter;
    std::vector<Client> m_clients;
    QByteArray m_lastPicture; // the last sent to every page
    QTimer m_picture;
    QTimer m_beat;
};

} // namespace nimbrel::station::web
