/*
 * Keeps the state of a pretended sound from the clock alone. Every command counts or reports
 * itself first, and all but Open then settle the sound in progress through CutShort, so an owed
 * notice is delivered before the new state is set.
 */
#include "support/RecordingSoundDevice.h"

#include <QFile>

#include <algorithm>

namespace nimbrel {

RecordingSoundDevice::RecordingSoundDevice(std::function<std::int64_t()> now, std::int64_t soundLengthMs)
    : m_now(std::move(now)), m_length(soundLengthMs)
{}

void RecordingSoundDevice::Tell(const char* what)
{
    if (m_observer)
        m_observer(what);
}

std::uint32_t RecordingSoundDevice::Open(const QString& fileName)
{
    ++m_opens;
    Tell("sound open");
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    if (file.read(4) != "RIFF")
        return 0;
    m_open = true;
    m_position = 0;
    return 1;
}

bool RecordingSoundDevice::Playing() const
{
    return m_open && m_playing && m_now() - m_playStartedAt < m_length - m_lastStartPosition;
}

void RecordingSoundDevice::CutShort()
{
    if (m_playing) {
        // With a length of 5000, a sound started from 0 at 2000 and cut at 3000 stands at 1000;
        // played on without a seek, it lasts 4000 ms more.
        m_position = std::min(m_length, m_lastStartPosition + (m_now() - m_playStartedAt));
        m_playing = false;
    }
    if (m_pendingNotice) {
        // Moved out and cleared before the call, so a notice that gives a new command does not
        // find itself still pending and run twice.
        auto notice = std::move(m_pendingNotice);
        m_pendingNotice = nullptr;
        ++m_notices;
        notice();
    }
}

void RecordingSoundDevice::SeekToStart(std::uint32_t)
{
    Tell("sound seek");
    CutShort();
    m_position = 0;
}

void RecordingSoundDevice::Play(std::uint32_t, Notice done)
{
    ++m_plays;
    Tell("sound play");
    CutShort();
    m_playing = true;
    m_playStartedAt = m_now();
    m_lastStartPosition = m_position;
    m_pendingNotice = std::move(done);
}

void RecordingSoundDevice::Stop(std::uint32_t)
{
    ++m_stops;
    Tell("sound stop");
    CutShort();
}

void RecordingSoundDevice::Close(std::uint32_t)
{
    ++m_closes;
    Tell("sound close");
    CutShort();
    m_open = false;
}

} // namespace nimbrel
