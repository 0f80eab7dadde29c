#include "station/web/WebFeed.h"

#include "station/web/WardJson.h"
#include "station/web/WebServer.h"

#include <future>

namespace nimbrel::station::web {

WebFeed::WebFeed(const WardStation& station, config::StationWeb settings, Clock clock)
    : m_station(station), m_clock(clock), m_server(new WebServer(std::move(settings), std::move(clock)))
{
    m_thread.setObjectName(QStringLiteral("station-web"));
    m_server->moveToThread(&m_thread);
    m_picture.setSingleShot(true);
    m_picture.setInterval(kFewestMsBetweenPictures);
    QObject::connect(&m_picture, &QTimer::timeout, [this] { HandOver(); });
}

WebFeed::~WebFeed()
{
    if (!m_thread.isRunning()) {
        delete m_server;
        return;
    }
    // Its sockets and timers are the thread's: they go with it, there. A
    // promise, not a blocking queued call, so that the thread sanitizer sees
    // the wait: Qt's own is hidden from it.
    std::promise<void> gone;
    QMetaObject::invokeMethod(m_server, [server = m_server, &gone] {
        delete server;
        gone.set_value();
    });
    gone.get_future().wait();
    m_thread.quit();
    m_thread.wait();
}

QString WebFeed::Start()
{
    std::promise<QString> started;
    std::future<QString> result = started.get_future();
    // Posted before the thread starts: the first thing its loop does.
    QMetaObject::invokeMethod(m_server, [server = m_server, &started] { started.set_value(server->Start()); });
    m_thread.start();
    QString why = result.get();
    if (why.isEmpty())
        HandOver();
    return why;
}

quint16 WebFeed::Port() const { return m_server->Port(); }

void WebFeed::WardChanged()
{
    if (!m_picture.isActive())
        m_picture.start();
}

void WebFeed::HandOver()
{
    QByteArray picture = WardSnapshot(m_station, m_clock());
    if (picture == m_last)
        return;
    m_last = picture;
    QMetaObject::invokeMethod(
        m_server, [server = m_server, picture = std::move(picture)] { server->ShowWard(picture); },
        Qt::QueuedConnection);
}

} // namespace nimbrel::station::web
