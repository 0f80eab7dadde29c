#pragma once
// The wave-audio device the alarm sound player drives, one command at a time.
#include <QString>
#include <cstdint>
#include <functional>

namespace nimbrel {

class IWaveAudioDevice {
public:
    using Notice = std::function<void()>;
    virtual ~IWaveAudioDevice() = default;

    // Opens the named sound file, resolved against the working directory at
    // this moment, and readies it for play. Returns a non-zero device id, or 0
    // when the file cannot be played (missing, unreadable, no audio output).
    virtual std::uint32_t Open(const QString& fileName) = 0;
    // Rewinds to the first sample; done when it returns.
    virtual void SeekToStart(std::uint32_t deviceId) = 0;
    // Plays from the current position to the end without waiting. `done` is
    // called once, on any thread, when this play ends or is cut short, and
    // never after Close() has returned.
    virtual void Play(std::uint32_t deviceId, Notice done) = 0;
    // Stops; the output is silent when it returns.
    virtual void Stop(std::uint32_t deviceId) = 0;
    // Releases the device; the id is invalid afterwards.
    virtual void Close(std::uint32_t deviceId) = 0;
};

} // namespace nimbrel
