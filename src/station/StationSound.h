#pragma once
// The station's alarm sounds through the wave-audio device: the shipped alarm
// for a bed's alarm, restarted every kHighRepeatMs while one is wanted; the
// technical alarm's own, quieter sound every kTechnicalRepeatMs. One plays at
// a time, the high one first. A sound that cannot be opened is told once on
// stderr; a bed's alarm is then played with the other sound, never with none.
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
    bool Ready() const { return m_high != 0 || m_technical != 0; }

private:
    std::uint32_t DeviceFor(Sound sound) const;
    void Start();

    IWaveAudioDevice& m_device;
    std::unique_ptr<IPanelTimers> m_timers;
    std::uint32_t m_high = 0;
    std::uint32_t m_technical = 0;
    std::uint32_t m_current = 0; // the device playing now
    Sound m_wanted = Sound::None;
};

} // namespace nimbrel::station
