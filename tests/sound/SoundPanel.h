#pragma once
// A panel on virtual time, without a board, in a fresh working directory,
// with the SDL device and a log of the commands the panel sends it. With the
// default settings the alarm level is 0, the alarm side above it and the
// delay 0 s.
#include "backends/audio/SdlWaveAudioDevice.h"
#include "monitor/nimbrelView.h"
#include "support/VirtualTime.h"
#include "wave/WaveFile.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace nimbrel::sound_test {

// The command log of a device, as it passes them on.
class CommandLog final : public IWaveAudioDevice {
public:
    explicit CommandLog(IWaveAudioDevice& device) : m_device(device) {}
    std::uint32_t Open(const QString& fileName) override;
    void SeekToStart(std::uint32_t id) override;
    void Play(std::uint32_t id, Notice done) override;
    void Stop(std::uint32_t id) override;
    void Close(std::uint32_t id) override;

    QStringList commands;

private:
    IWaveAudioDevice& m_device;
};

class SoundPanel {
public:
    SoundPanel();
    ~SoundPanel();

    QString Dir() const { return m_dir.path(); }
    void WriteAlarmSound(const wave::Bytes& bytes);

    CnimbrelView& Build();
    void StartMonitoring();
    // A sample on the alarm side, and the delay of 0 s running out.
    void RaiseAlarm();
    // A sample back on the safe side.
    void ClearAlarm();
    // The repeat timer's period passing.
    void Repeat() { clock.Advance(SOUND_REPEAT_MS); }

private:
    QTemporaryDir m_dir;
    QString m_previousDir;

public:
    VirtualClock clock;
    SdlWaveAudioDevice device; // outlives the panel, which closes it
    CommandLog log{device};
    std::unique_ptr<CnimbrelView> panel;
};

} // namespace nimbrel::sound_test
