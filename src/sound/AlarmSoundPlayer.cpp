// The audible alarm: "alarm.wav" opened once at construction, restarted from
// its first sample on every raise and every 3-second repeat, stopped when the
// alarm ends, closed at destruction. A sound that failed to open costs the
// sound and nothing else.
#include "monitor/nimbrelView.h"

#include <QMetaObject>

namespace nimbrel {

namespace {
const QString kAlarmSoundFile = QStringLiteral("alarm.wav");
}

void CnimbrelView::OpenAlarmSound()
{
    const std::uint32_t id = m_services.sound ? m_services.sound->Open(kAlarmSoundFile) : 0;
    if (id != 0) {
        m_wDeviceID = id;
        m_bSoundReady = 1;
    } else {
        m_bSoundReady = 0;
    }
}

void CnimbrelView::PlayAlarmSound()
{
    m_services.sound->SeekToStart(m_wDeviceID);
    // The device tells of the end of each play from its own thread, never after
    // its close, which the panel's destruction waits for. The notice is carried
    // to the panel's thread; a notice still queued when the panel goes dies with it.
    m_services.sound->Play(m_wDeviceID, [this] {
        QMetaObject::invokeMethod(
            this, [this] { OnMciNotify(); }, Qt::QueuedConnection);
    });
}

void CnimbrelView::StopAlarmSound()
{
    if (m_bSoundReady == 1)
        m_services.sound->Stop(m_wDeviceID);
}

void CnimbrelView::CloseAlarmSound()
{
    if (m_bSoundReady != 1)
        return;
    if (m_bAlarmOn == 1)
        m_services.sound->Stop(m_wDeviceID);
    m_services.sound->Close(m_wDeviceID);
}

long CnimbrelView::OnMciNotify()
{
    // The repeat timer alone loops the sound; the end of a play changes nothing.
    return 0;
}

} // namespace nimbrel
