#pragma once
// The program's wave-audio device: SDL2's audio alone (no video, so it lives
// beside Qt), with whatever output SDL finds (PipeWire, PulseAudio, ALSA) or
// the one SDL_AUDIODRIVER names ("disk" and "dummy" serve the tests).
//
// The whole sound is decoded at the open and kept; the output device runs in
// the file's own format from the open to the close and is fed from the
// decoded buffer by SDL's audio thread, silent between plays. A seek or a
// play only moves the play position under the audio lock, so neither decodes
// nor waits for the output. As on a tape, a stop keeps the place and a play
// goes on from it: only the seek goes back to the first sample.
//
// A file that is not a regular file, is too large, is cut short, holds no
// sample, is in a format SDL cannot decode or declares a sample rate outside
// 8 to 192 kHz fails the open, as does a machine without an audio output or
// with one that does not open within kOutputOpenBound (a wedged sound server).
#include "backends/audio/WaveAudioDevice.h"

#include <cstdint>
#include <map>
#include <memory>

namespace nimbrel {

class SdlWaveAudioDevice final : public IWaveAudioDevice {
public:
    // A file larger than this is refused before it is read: a long recording
    // would only cost memory, since the alarm restarts its sound every 3 s.
    // Decoded, such a file takes at most four times this (ADPCM).
    static constexpr std::int64_t kLargestFileBytes = std::int64_t{64} << 20;

    // The sample rates a sound may have. The output runs at the file's own
    // rate: below this range one buffer lasts seconds to minutes, which the
    // close would wait out; above it the output is fed faster than any sound
    // card plays, and a driver writing to disk fills it.
    static constexpr int kLowestRate = 8000;
    static constexpr int kHighestRate = 192000;

    // Frames in each buffer the output is fed: about 20 ms, since what is
    // already handed to the output when a stop comes is still heard.
    static int BufferFrames(int frequency);

    SdlWaveAudioDevice();
    ~SdlWaveAudioDevice() override; // closes every sound still open

    std::uint32_t Open(const QString& fileName) override;
    void SeekToStart(std::uint32_t deviceId) override;
    void Play(std::uint32_t deviceId, Notice done) override;
    void Stop(std::uint32_t deviceId) override;
    void Close(std::uint32_t deviceId) override;

private:
    class Sound; // one open sound file and its output device
    Sound* Find(std::uint32_t deviceId) const;

    std::map<std::uint32_t, std::unique_ptr<Sound>> m_sounds;
};

} // namespace nimbrel
