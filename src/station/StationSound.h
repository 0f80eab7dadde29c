#pragma once
// The station's alarm sounds through the wave-audio device: the shipped alarm
// for a bed's alarm, restarted every kHighRepeatMs while one is wanted; the
// technical alarm's own, quieter sound every kTechnicalRepeatMs. One plays at
// a time, the high one first, and only the one playing holds an output open.
// Both files are tried at the start; a sound that cannot be opened is told on
// stderr, and its alarm is then played with the other sound, never with none.
#include "backends/audio/WaveAudioDevice.h"
#include "platform/PanelTimers.h"
#include "station/WardStation.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace nimbrel::station {

inline constexpr int kHighRepeatMs = 3000;
inline constexpr int kTechnicalRepeatMs = 10000;

class StationSound {
public:
    StationSound(IWaveAudioDevice& device, std::unique_ptr<IPanelTimers> timers, const QString& highFile,
                 const QString& technicalFile);
    ~StationSound();
    StationSound(const StationSound&) = delete;
    StationSound& operator=(const StationSound&) = delete;

    void Want(Sound sound);
    Sound Playing() const { return m_wanted; }
    // Whether any sound at all can be heard.
    bool Ready() const { return m_highReady || m_technicalReady; }

private:
    void Start();
    void CloseCurrent();

    IWaveAudioDevice& m_device;
    std::unique_ptr<IPanelTimers> m_timers;
    QString m_highFile;
    QString m_technicalFile;
    bool m_highReady = false;
    bool m_technicalReady = false;
    std::uint32_t m_current = 0; // the device open now
    Sound m_wanted = Sound::None;
};

} // namespace nimbrel::station
