/*
 * Plays one alarm sound at a time and repeats the high and medium ones by a timer. Want() closes
 * the current sound and stops the timer before it opens the next, and Start() plays from the
 * beginning, at first and at each tick. While m_current is 0 nothing is open and Start() does
 * nothing.
 */
#include "station/StationSound.h"

#include "res/StationTexts.h"

#include <cstdio>

namespace nimbrel::station {

namespace {

constexpr int kRepeatTimer = 1;

// Whether the file opens; told on stderr when it does not.
bool Playable(IWaveAudioDevice& device, const QString& file)
{
    const std::uint32_t id = device.Open(file);
    if (id == 0) {
        std::fprintf(stderr, "%s\n", qPrintable(station_text::SoundUnusable().arg(file)));
        return false;
    }
    device.Close(id);
    return true;
}

} // namespace

StationSound::StationSound(IWaveAudioDevice& device, std::unique_ptr<IPanelTimers> timers, SoundFiles files)
    : m_device(device), m_timers(std::move(timers)), m_files(std::move(files))
{
    m_highReady = Playable(m_device, m_files.high);
    m_mediumReady = Playable(m_device, m_files.medium);
    m_lowReady = Playable(m_device, m_files.low);
    m_timers->SetHandler([this](int) { Start(); });
}

StationSound::~StationSound()
{
    m_timers->KillTimer(kRepeatTimer);
    CloseCurrent();
}

void StationSound::CloseCurrent()
{
    if (m_current == 0)
        return;
    m_device.Stop(m_current);
    m_device.Close(m_current);
    m_current = 0;
}

void StationSound::Want(Sound sound)
{
    // Asking again for the same sound must not restart it: the repeats keep their rhythm and a low
    // tone stays a single one.
    if (sound == m_wanted)
        return;
    m_wanted = sound;
    CloseCurrent();
    m_timers->KillTimer(kRepeatTimer);
    if (sound == Sound::None)
        return;
    if (sound == Sound::Low) {
        m_current = m_lowReady ? m_device.Open(m_files.low) : 0;
        Start(); // once: no repeat
        return;
    }
    const bool high = sound == Sound::High;
    // Only the file is swapped, not the rhythm: a high alarm played with the medium file still
    // repeats every 3000 ms.
    const bool useHigh = high ? m_highReady : !m_mediumReady;
    m_current = Ready() ? m_device.Open(useHigh ? m_files.high : m_files.medium) : 0;
    if (m_current == 0)
        return;
    m_timers->SetTimer(kRepeatTimer, high ? kHighRepeatMs : kMediumRepeatMs);
    Start();
}

void StationSound::Start()
{
    if (m_current == 0)
        return;
    m_device.SeekToStart(m_current);
    m_device.Play(m_current, [] {});
}

} // namespace nimbrel::station
