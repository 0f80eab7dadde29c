/*
 * Sets up a panel in a temporary working directory, on virtual time, and drives it through its own
 * handlers. The panel's sound commands go to the log, which notes each by name and then passes it
 * on to the SDL device. Build has to come before the calls that drive the panel, since it creates
 * the object they use.
 */
#include "SoundPanel.h"

#include "CountingSound.h"

#include <QDir>

namespace nimbrel::sound_test {

SoundPanel::SoundPanel() : m_previousDir(QDir::currentPath())
{
    QDir::setCurrent(m_dir.path());
    phidget::UseBackend(nullptr);
}

SoundPanel::~SoundPanel()
{
    panel.reset();
    // The old directory is restored before m_dir is destroyed, so the process isn't standing in
    // the directory being removed.
    QDir::setCurrent(m_previousDir);
}

void SoundPanel::WriteAlarmSound(const wave::Bytes& bytes)
{
    WriteFile(QDir(Dir()).absoluteFilePath(QStringLiteral("alarm.wav")), bytes);
}

CnimbrelView& SoundPanel::Build()
{
    PanelServices services;
    services.makeTimers = clock.Factory();
    services.sound = &log;
    panel = std::make_unique<CnimbrelView>(services);
    return *panel;
}

void SoundPanel::StartMonitoring()
{
    if (panel->m_nState == STATE_IDLE)
        panel->OnMonitor();
}

void SoundPanel::RaiseAlarm()
{
    panel->OnSample(1);
    clock.Advance(0);
}

void SoundPanel::ClearAlarm() { panel->OnSample(0); }

std::uint32_t CommandLog::Open(const QString& fileName)
{
    commands << QStringLiteral("open");
    return m_device.Open(fileName);
}

void CommandLog::SeekToStart(std::uint32_t id)
{
    commands << QStringLiteral("seek");
    m_device.SeekToStart(id);
}

void CommandLog::Play(std::uint32_t id, Notice done)
{
    commands << QStringLiteral("play");
    m_device.Play(id, std::move(done));
}

void CommandLog::Stop(std::uint32_t id)
{
    commands << QStringLiteral("stop");
    m_device.Stop(id);
}

void CommandLog::Close(std::uint32_t id)
{
    commands << QStringLiteral("close");
    m_device.Close(id);
}

} // namespace nimbrel::sound_test
