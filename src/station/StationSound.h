#pragma once
// The station's alarm sounds through the wave-audio device, one per priority
// (AlarmPriorities.h): the shipped alarm for a high one, restarted every
// kHighRepeatMs while one is wanted; a medium one's own burst of three pulses,
// quieter, every kMediumRepeatMs; a low one a single short tone, once, when it
// becomes the highest wanted. One plays at a time, and only the one playing
// holds an output open. Every file is tried at the start; a sound that cannot
// be opened is told on stderr, and a high or medium alarm is then played with
// the other of the two, never with none (a low one may go unheard: its tile
// shows it).
#include "backends/audio/WaveAudioDevice.h"
#include "platform/PanelTimers.h"
#include "station/WardStation.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace nimbrel::station {

inline constexpr int kHighRepeatMs = 3000;
inline constexpr int kMediumRepeatMs = 10000;

struct SoundFiles {
    QString high;
    QString medium;
    QString low;
};

class StationSound {
public:
    StationSound(IWaveAudioDevice& device, std::unique_ptr<IPanelTimers> timers, SoundFiles files);
    ~StationSound();
    StationSound(const StationSound&) = delete;
    StationSound& operator=(const StationSound&) = delete;

    void Want(Sound sound);
    Sound Playing() const { return m_wanted; }
    // Whether the high and medium alarms can be heard.
    bool Ready() const { return m_highReady || m_mediumReady; }

private:
    void Start();
    void CloseCurrent();

    IWaveAudioDevice& m_device;
    std::unique_ptr<IPanelTimers> m_timers;
    SoundFiles m_files;
    bool m_highReady = false;
    bool m_mediumReady = false;
    bool m_lowReady = false;
    std::uint32_t m_current = 0; // the device open now
    Sound m_wanted = Sound::None;
};

} // namespace nimbrel::station
