#include "station/StationSound.h"

#include "res/StationTexts.h"

#include <cstdio>

namespace nimbrel::station {

namespace {

constexpr int kRepeatTimer = 1;

std::uint32_t OpenOrTell(IWaveAudioDevice& device, const QString& file)
{
    const std::uint32_t id = device.Open(file);
    if (id == 0)
        std::fprintf(stderr, "%s\n", qPrintable(station_text::SoundUnusable().arg(file)));
    return id;
}

} // namespace

StationSound::StationSound(IWaveAudioDevice& device, std::unique_ptr<IPanelTimers> timers,
                           const QString& highFile, const QString& technicalFile)
    : m_device(device), m_timers(std::move(timers))
{
    m_high = OpenOrTell(m_device, highFile);
    m_technical = OpenOrTell(m_device, technicalFile);
    m_timers->SetHandler([this](int) { Start(); });
}

StationSound::~StationSound()
{
    m_timers->KillTimer(kRepeatTimer);
    for (std::uint32_t id : {m_high, m_technical}) {
        if (id == 0)
            continue;
        m_device.Stop(id);
        m_device.Close(id);
    }
}

std::uint32_t StationSound::DeviceFor(Sound sound) const
{
    switch (sound) {
    case Sound::High:
        return m_high != 0 ? m_high : m_technical;
    case Sound::Technical:
        return m_technical != 0 ? m_technical : m_high;
    case Sound::None:
        break;
    }
    return 0;
}

void StationSound::Want(Sound sound)
{
    if (sound == m_wanted)
        return;
    m_wanted = sound;
    if (m_current != 0)
        m_device.Stop(m_current);
    m_current = DeviceFor(sound);
    if (m_current == 0) {
        m_timers->KillTimer(kRepeatTimer);
        return;
    }
    m_timers->SetTimer(kRepeatTimer, sound == Sound::High ? kHighRepeatMs : kTechnicalRepeatMs);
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
