/*
 * Sets up what a panel needs for a test and puts the process back afterwards. The constructor
 * moves into a temporary folder and selects the scripted board; a test then writes the files it
 * wants and calls Build last, so that the panel finds them.
 */
#pragma once
// A panel on virtual time with the scripted board and a recording sound
// device, in a fresh working directory.
#include "monitor/nimbrelView.h"
#include "support/RecordingSoundDevice.h"
#include "support/ScriptedBoard.h"
#include "support/VirtualTime.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace nimbrel::testing {

class PanelFixture {
public:
    PanelFixture() : m_sound([this] { return clock.NowMs(); }, 5000)
    {
        m_previousDir = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
        ScriptedBoard::Instance().Reset();
        phidget::UseBackend(&ScriptedBoard::Instance().Backend());
    }
    ~PanelFixture()
    {
        // The panel holds a pointer to m_sound, which is declared later and so destroyed earlier;
        // the panel must therefore go first, by hand.
        panel.reset();
        ScriptedBoard::Instance().Reset();
        QDir::setCurrent(m_previousDir);
    }

    void WriteSettings(const QByteArray& bytes)
    {
        // The name is relative and lands in the temporary folder only because the constructor
        // changed the working directory.
        QFile f(QStringLiteral("nimbrel.dat"));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
    }
    void WriteSound()
    {
        QFile f(QStringLiteral("alarm.wav"));
        f.open(QIODevice::WriteOnly);
        f.write("RIFF....WAVE");
    }
    CnimbrelView& Build()
    {
        PanelServices services;
        services.makeTimers = clock.Factory();
        services.sound = &m_sound;
        panel = std::make_unique<CnimbrelView>(services);
        return *panel;
    }
    RecordingSoundDevice& Sound() { return m_sound; }
    QString Dir() const { return m_dir.path(); }

    VirtualClock clock;
    std::unique_ptr<CnimbrelView> panel;

private:
    QTemporaryDir m_dir;
    QString m_previousDir;
    RecordingSoundDevice m_sound;
};

// Ten little-endian 32-bit values, as the settings file holds them.
inline QByteArray SettingsBytes(std::initializer_list<std::int32_t> values)
{
    QByteArray bytes;
    for (std::int32_t v : values) {
        const auto u = static_cast<std::uint32_t>(v);
        // Lowest byte first: 500 is 0x1F4 and gives F4 01 00 00. The unsigned copy makes -1 four
        // bytes of FF.
        for (int s = 0; s < 32; s += 8)
            bytes.append(static_cast<char>((u >> s) & 0xFF));
    }
    return bytes;
}

} // namespace nimbrel::testing
