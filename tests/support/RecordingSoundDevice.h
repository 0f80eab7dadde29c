#pragma once
// A wave-audio device for tests: it plays nothing, records every command and
// works out from a clock whether the sound would still be heard.
#include "backends/audio/WaveAudioDevice.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace nimbrel {

class RecordingSoundDevice final : public IWaveAudioDevice {
public:
    // `now` gives the time in ms; the file plays for `soundLengthMs`.
    RecordingSoundDevice(std::function<std::int64_t()> now, std::int64_t soundLengthMs);

    // Opens succeed for an existing file that begins like a RIFF wave file.
    std::uint32_t Open(const QString& fileName) override;
    void SeekToStart(std::uint32_t deviceId) override;
    void Play(std::uint32_t deviceId, Notice done) override;
    void Stop(std::uint32_t deviceId) override;
    void Close(std::uint32_t deviceId) override;

    // Told of every command: "sound open", "sound seek", "sound play", "sound stop", "sound close".
    void SetObserver(std::function<void(const std::string&)> observer) { m_observer = std::move(observer); }

    bool Playing() const;
    int Opens() const { return m_opens; }
    int Plays() const { return m_plays; }
    int Stops() const { return m_stops; }
    int Closes() const { return m_closes; }
    int Notices() const { return m_notices; }
    void ResetCounts() { m_plays = m_stops = 0; }

private:
    void CutShort();
    void Tell(const char* what);

    std::function<std::int64_t()> m_now;
    std::int64_t m_length;
    std::function<void(const std::string&)> m_observer;
    bool m_open = false;
    bool m_playing = false;
    std::int64_t m_playStartedAt = 0;
    std::int64_t m_position = 0; // position in the sound when not playing
    std::int64_t m_lastStartPosition = 0;
    Notice m_pendingNotice;
    int m_opens = 0, m_plays = 0, m_stops = 0, m_closes = 0, m_notices = 0;
};

} // namespace nimbrel
