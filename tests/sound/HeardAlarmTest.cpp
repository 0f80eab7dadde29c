// The alarm as it is heard: the panel on virtual time drives the SDL device,
// whose disk driver writes what is really played. The test sounds count their
// frames, so the played stream shows where each play began and ended.
//
// The repeat timer is virtual and the output runs faster than real time, so
// the tests keep the two in step: the timer's 3 s are let pass when 3 s of
// sound have been written since the play began.
#include "CountingSound.h"
#include "DiskOutput.h"
#include "SoundPanel.h"

#include "backends/audio/SdlWaveAudioDevice.h"

#include <QTest>

#include <algorithm>

using namespace nimbrel;
using namespace nimbrel::sound_test;

namespace {

// The disk driver at about twice real time: fast enough to hear seconds of
// sound in a short test, slow enough that a busy machine (a sanitizer build
// among parallel tests) still ticks the repeat before a 5 s sound runs out.
constexpr int kBufferDelayMs = 16;

// How late after its 3 s of sound the test may let the repeat timer tick, on
// a loaded machine: about 0.9 s of real time at the disk driver's pace, and
// short enough that a repeat still cuts a 5 s sound.
constexpr std::int32_t kLateFrames = FramesIn(1900);

bool SilentFrom(const std::vector<std::int32_t>& played, std::size_t from)
{
    return std::all_of(played.begin() + static_cast<std::ptrdiff_t>(std::min(from, played.size())), played.end(),
                       [](std::int32_t s) { return s == 0; });
}

// Waits until the stream holds `count` runs, the last of them at least `frames` long.
bool WaitForRun(const DiskOutput& out, std::size_t count, std::int32_t frames = 1)
{
    return out.WaitUntil([&](const std::vector<std::int32_t>& played) {
        const auto runs = Runs(played);
        return runs.size() >= count && runs.back().last - runs.back().first + 1 >= frames;
    });
}

// A monitoring panel whose alarm sound counts its frames for `soundMs`.
struct MonitoringPanel : SoundPanel {
    explicit MonitoringPanel(int soundMs) : out(Dir(), kBufferDelayMs)
    {
        WriteAlarmSound(CountingSound(soundMs));
        Build();
        StartMonitoring();
    }
    DiskOutput out;
};

// Lets the 3 s of the repeat timer pass once the play under way has sounded
// for 3 s, then waits for the next play to begin.
bool RepeatAfterThreeSeconds(MonitoringPanel& f)
{
    const auto runs = Runs(f.out.Samples());
    if (runs.empty() || !f.out.WaitForWritten(runs.back().at + FramesIn(SOUND_REPEAT_MS)))
        return false;
    f.Repeat();
    return WaitForRun(f.out, runs.size() + 1);
}

} // namespace

class HeardAlarmTest : public QObject {
    Q_OBJECT
private slots:
    void longSoundIsHeardInThreeSecondPiecesEachFromItsStart()
    {
        MonitoringPanel f(5000);
        const DiskOutput& out = f.out;
        QVERIFY(out.WaitForWritten(FramesIn(100))); // the output runs, silent, before any alarm
        QVERIFY(SilentFrom(out.Samples(), 0));

        f.RaiseAlarm();
        QVERIFY(WaitForRun(out, 1));
        QVERIFY(RepeatAfterThreeSeconds(f));
        QVERIFY(RepeatAfterThreeSeconds(f));
        f.ClearAlarm();
        f.panel.reset();

        const auto played = out.Samples();
        const auto runs = Runs(played);
        QCOMPARE(runs.size(), std::size_t{3});
        QVERIFY(SilentFrom(std::vector<std::int32_t>(played.begin(), played.begin() + runs[0].at), 0));
        for (std::size_t i = 0; i < runs.size(); ++i) {
            QCOMPARE(runs[i].first, 0);
            QVERIFY2(runs[i].last < FramesIn(5000) - 1, "a 3 s repeat must cut the 5 s sound");
            if (i + 1 < runs.size()) {
                QCOMPARE(runs[i + 1].at, runs[i].End()); // cut and begun again, with nothing between
                QVERIFY(runs[i].last + 1 >= FramesIn(SOUND_REPEAT_MS));
                QVERIFY(runs[i].last + 1 < FramesIn(SOUND_REPEAT_MS) + kLateFrames);
            }
        }
    }

    void shortSoundIsHeardWholeOnceEveryThreeSeconds()
    {
        MonitoringPanel f(1000);
        const DiskOutput& out = f.out;
        f.RaiseAlarm();
        QVERIFY(WaitForRun(out, 1));
        QVERIFY(RepeatAfterThreeSeconds(f));
        QVERIFY(RepeatAfterThreeSeconds(f));
        QVERIFY(WaitForRun(out, 3, FramesIn(1000)));
        f.panel.reset();

        const auto runs = Runs(out.Samples());
        QCOMPARE(runs.size(), std::size_t{3});
        for (std::size_t i = 0; i < runs.size(); ++i) {
            QCOMPARE(runs[i].first, 0);
            QCOMPARE(runs[i].last, FramesIn(1000) - 1);
            if (i + 1 < runs.size()) {
                const auto silence = static_cast<std::int32_t>(runs[i + 1].at - runs[i].End());
                QVERIFY(silence >= FramesIn(SOUND_REPEAT_MS - 1000));
                QVERIFY(silence < FramesIn(SOUND_REPEAT_MS - 1000) + kLateFrames);
            }
        }
    }

    void endOfTheAlarmLeavesTheOutputSilent_data()
    {
        QTest::addColumn<bool>("byStop");
        QTest::newRow("sample back on the safe side") << false;
        QTest::newRow("stop of monitoring") << true;
    }

    void endOfTheAlarmLeavesTheOutputSilent()
    {
        QFETCH(bool, byStop);
        MonitoringPanel f(5000);
        const DiskOutput& out = f.out;
        auto& panel = *f.panel;
        f.RaiseAlarm();
        QVERIFY(WaitForRun(out, 1, FramesIn(500)));

        if (byStop)
            panel.OnMonitor();
        else
            f.ClearAlarm();
        const std::size_t stoppedAt = out.Written();
        QCOMPARE(panel.TimerPeriod(IDT_SOUND_REPEAT), -1);
        QVERIFY(out.WaitForWritten(stoppedAt + FramesIn(1000)));
        f.clock.Advance(3 * SOUND_REPEAT_MS); // no repeat may follow
        QVERIFY(out.WaitForWritten(stoppedAt + FramesIn(2000)));

        const auto played = out.Samples();
        const auto runs = Runs(played);
        QCOMPARE(runs.size(), std::size_t{1});
        QCOMPARE(runs[0].first, 0);
        QVERIFY(SilentFrom(played, stoppedAt + out.StopSlack(SdlWaveAudioDevice::BufferFrames(kCountingRate))));
    }

    void newAlarmStartsAtTheBeginningAfterOneStoppedMidSound()
    {
        MonitoringPanel f(5000);
        const DiskOutput& out = f.out;
        f.RaiseAlarm();
        QVERIFY(WaitForRun(out, 1, FramesIn(1000)));
        f.ClearAlarm();
        QVERIFY(out.WaitForWritten(out.Written() + FramesIn(300)));

        f.RaiseAlarm();
        QVERIFY(WaitForRun(out, 2, FramesIn(100)));
        f.panel.reset();

        const auto runs = Runs(out.Samples());
        QCOMPARE(runs.size(), std::size_t{2});
        QVERIFY(runs[0].last >= FramesIn(1000) - 1); // the first alarm stopped well into its sound
        QVERIFY(runs[0].last < FramesIn(5000) - 1);
        QCOMPARE(runs[1].first, 0);
    }
};

QTEST_MAIN(HeardAlarmTest)
#include "HeardAlarmTest.moc"
