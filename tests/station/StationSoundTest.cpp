// The station's sounds on virtual time: which one plays, how often it is
// restarted, and what is played when a sound file cannot be opened.
#include "station/StationSound.h"
#include "support/VirtualTime.h"

#include <QTest>

using namespace nimbrel;
using namespace nimbrel::station;

namespace {

// Opens the files it is told of, and writes down each play as "<ms> <file>",
// each stop as "<ms> stop <file>" and each close as "<ms> close <file>".
class SoundLog final : public IWaveAudioDevice {
public:
    SoundLog(VirtualClock& clock, QStringList playable) : m_clock(clock), m_playable(std::move(playable)) {}

    std::uint32_t Open(const QString& file) override
    {
        if (!m_playable.contains(file))
            return 0;
        m_files.push_back(file);
        return static_cast<std::uint32_t>(m_files.size());
    }
    void SeekToStart(std::uint32_t) override {}
    void Play(std::uint32_t id, Notice) override { Write(id, QString()); }
    void Stop(std::uint32_t id) override { Write(id, QStringLiteral("stop ")); }
    void Close(std::uint32_t id) override { Write(id, QStringLiteral("close ")); }

    QStringList log;

private:
    void Write(std::uint32_t id, const QString& what)
    {
        log << QStringLiteral("%1 %2%3").arg(m_clock.NowMs()).arg(what, m_files.at(id - 1));
    }

    VirtualClock& m_clock;
    QStringList m_playable;
    std::vector<QString> m_files;
};

} // namespace

class StationSoundTest : public QObject {
    Q_OBJECT
private slots:
    void theHighSoundRepeatsEveryThreeSecondsTheMediumEveryTenTheLowNever()
    {
        VirtualClock clock;
        SoundLog device(clock, {"high", "tech", "low"});
        {
            StationSound sound(device, clock.MakeTimers(), SoundFiles{"high", "tech", "low"});
            QVERIFY(sound.Ready());
            sound.Want(Sound::High);
            clock.Advance(6500);
            sound.Want(Sound::High); // the same again: no restart
            sound.Want(Sound::Medium);
            clock.Advance(20000);
            sound.Want(Sound::None);
            clock.Advance(20000);
            sound.Want(Sound::Medium);
            clock.Advance(1000);
            sound.Want(Sound::Low); // one tone, never again while it is the highest
            clock.Advance(60000);
        }
        // Each file tried at the start; one output open at a time.
        QCOMPARE(device.log,
                 (QStringList{"0 close high", "0 close tech", "0 close low", "0 high", "3000 high", "6000 high",
                              "6500 stop high", "6500 close high", "6500 tech", "16500 tech", "26500 tech",
                              "26500 stop tech", "26500 close tech", "46500 tech", "47500 stop tech",
                              "47500 close tech", "47500 low", "107500 stop low", "107500 close low"}));
    }

    void aBedAlarmIsPlayedWithTheOtherSoundWhenItsOwnIsMissing()
    {
        VirtualClock clock;
        SoundLog device(clock, {"tech"});
        StationSound sound(device, clock.MakeTimers(), SoundFiles{"high", "tech", "low"});
        QVERIFY(sound.Ready());
        sound.Want(Sound::High);
        clock.Advance(3000);
        QCOMPARE(device.log, (QStringList{"0 close tech", "0 tech", "3000 tech"}));
    }

    void withNoSoundAtAllNothingIsPlayedAndNothingBreaks()
    {
        VirtualClock clock;
        SoundLog device(clock, {});
        StationSound sound(device, clock.MakeTimers(), SoundFiles{"high", "tech", "low"});
        QVERIFY(!sound.Ready());
        sound.Want(Sound::High);
        clock.Advance(10000);
        QVERIFY(device.log.isEmpty());
        sound.Want(Sound::Medium);
        QVERIFY(device.log.isEmpty());
    }
};

QTEST_GUILESS_MAIN(StationSoundTest)
#include "StationSoundTest.moc"
