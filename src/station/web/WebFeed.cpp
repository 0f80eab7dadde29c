#include "station/web/WebFeed.h"

#include "station/web/WardJson.h"
#include "station/web/WebServer.h"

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
    if (m_thread.isRunning()) {
        // Its sockets and timers are the thread's: they go with it, there.
        QMetaObject::invokeMethod(
            m_server, [server = m_server] { delete server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    } else {
        delete m_server;
    }
}

QString WebFeed::Start()
{
    m_thread.start();
    QString why;
    QMetaObject::invokeMethod(
        m_server, [this, &why] { why = m_server->Start(); }, Qt::BlockingQueuedConnection);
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
