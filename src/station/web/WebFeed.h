#pragma once
// The ward's web server on a thread of its own, fed from the station's:
// after each change the station tells (coalesced, at most every
// kFewestMsBetweenPictures) the ward's picture is taken on the station's
// thread, where the ward lives, and handed over when it differs from the last
// (a bed's heartbeat or a trend changes nothing the page shows). The server's
// thread does the rest: TLS, logins and their slow digests, the pages' sockets.
#include "config/StationConfig.h"

#include <QByteArray>
#include <QThread>
#include <QTimer>

#include <cstdint>
#include <functional>

namespace nimbrel::station {
class WardStation;
}

namespace nimbrel::station::web {

class WebServer;

inline constexpr int kFewestMsBetweenPictures = 200;

class WebFeed {
public:
    using Clock = std::function<std::int64_t()>;

    WebFeed(const WardStation& station, config::StationWeb settings, Clock clock);
    ~WebFeed();
    WebFeed(const WebFeed&) = delete;
    WebFeed& operator=(const WebFeed&) = delete;

    // Starts the thread and the server on it; why not, in words, or empty.
    QString Start();
    quint16 Port() const;
    // The ward changed: its picture is handed over soon.
    void WardChanged();

private:
    void HandOver();

    const WardStation& m_station;
    Clock m_clock;
    QThread m_thread;
    WebServer* m_server; // lives on m_thread, deleted there
    QTimer m_picture;
    QByteArray m_last;
};

} // namespace nimbrel::station::web
