// The SDL device's own contract, beneath the panel: the notice of each play,
// the play position it keeps between commands, the file it opens, and what a
// close leaves behind.
#include "CountingSound.h"
#include "DiskOutput.h"

#include "backends/audio/SdlWaveAudioDevice.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <SDL.h>

#include <atomic>
#include <thread>

using namespace nimbrel;
using namespace nimbrel::sound_test;

namespace {

// Counts the notices of each play, and notes whether any came on a thread
// other than the caller's.
struct Notices {
    std::atomic<int> count[8] = {};
    std::atomic<bool> fromAnotherThread = false;
    std::thread::id caller = std::this_thread::get_id();

    IWaveAudioDevice::Notice For(int play)
    {
        return [this, play] {
            ++count[play];
            if (std::this_thread::get_id() != caller)
                fromAnotherThread = true;
        };
    }
};

// A counting sound of `ms`, opened on the disk driver in the working directory.
struct OpenedSound {
    explicit OpenedSound(int ms) : out(QDir::currentPath())
    {
        WriteFile(QStringLiteral("alarm.wav"), CountingSound(ms));
        id = device.Open(QStringLiteral("alarm.wav"));
    }
    DiskOutput out;
    Notices notices; // outlives the device, which may still tell of a play as it goes
    SdlWaveAudioDevice device;
    std::uint32_t id = 0;
};

bool WaitForNotice(const std::atomic<int>& count)
{
    for (int i = 0; i < 5000 && count == 0; ++i)
        QThread::msleep(1);
    return count == 1;
}

} // namespace

class SdlDeviceTest : public QObject {
    Q_OBJECT
private slots:
    void init() { QDir::setCurrent(m_dir.path()); }

    void everyPlayIsToldOfOnceWhenItEndsOrIsCutShort()
    {
        OpenedSound s(100);
        QVERIFY(s.id != 0);

        s.device.SeekToStart(s.id);
        s.device.Play(s.id, s.notices.For(0)); // plays to its end
        QVERIFY(WaitForNotice(s.notices.count[0]));
        QVERIFY(s.notices.fromAnotherThread);

        s.device.SeekToStart(s.id);
        s.device.Play(s.id, s.notices.For(1));
        s.device.SeekToStart(s.id); // cut short by a seek
        QCOMPARE(s.notices.count[1].load(), 1);
        s.device.Play(s.id, s.notices.For(2));
        s.device.Play(s.id, s.notices.For(3)); // the next play cuts it short
        QCOMPARE(s.notices.count[2].load(), 1);
        s.device.Stop(s.id); // and a stop
        QCOMPARE(s.notices.count[3].load(), 1);
        s.device.SeekToStart(s.id);
        s.device.Play(s.id, s.notices.For(4));
        s.device.Close(s.id); // and the close
        QCOMPARE(s.notices.count[4].load(), 1);

        QThread::msleep(200); // a notice that came late would come now
        for (int play = 0; play < 5; ++play)
            QCOMPARE(s.notices.count[play].load(), 1);
    }

    void stopKeepsThePlaceAndOnlyTheSeekGoesBackToTheStart()
    {
        OpenedSound s(1000);
        const DiskOutput& out = s.out;
        QVERIFY(s.id != 0);

        s.device.Play(s.id, s.notices.For(0)); // a fresh sound plays from its start
        QVERIFY(out.WaitUntil([](const auto& played) {
            const auto runs = Runs(played);
            return !runs.empty() && runs.back().last >= FramesIn(300);
        }));
        s.device.Stop(s.id);
        QVERIFY(out.WaitForWritten(out.Written() + FramesIn(200)));
        s.device.Play(s.id, s.notices.For(1)); // no seek: on from where it stopped, to the end
        QVERIFY(WaitForNotice(s.notices.count[1]));
        s.device.Play(s.id, s.notices.For(2)); // at the end: nothing to play, and told so
        QVERIFY(WaitForNotice(s.notices.count[2]));
        s.device.SeekToStart(s.id);
        s.device.Play(s.id, s.notices.For(3));
        QVERIFY(WaitForNotice(s.notices.count[3]));
        s.device.Close(s.id);

        const auto runs = Runs(out.Samples());
        QCOMPARE(runs.size(), std::size_t{3});
        QCOMPARE(runs[0].first, 0);
        QCOMPARE(runs[1].first, runs[0].last + 1);
        QVERIFY(runs[1].at > runs[0].End()); // with the silence of the stop between
        QCOMPARE(runs[1].last, FramesIn(1000) - 1);
        QCOMPARE(runs[2].first, 0);
        QCOMPARE(runs[2].last, FramesIn(1000) - 1);
    }

    void opensTheFileOfTheWorkingDirectoryAtTheOpenAndKeepsIt()
    {
        DiskOutput out(m_dir.path());
        QTemporaryDir withSound, withoutSound;
        WriteFile(QDir(withSound.path()).absoluteFilePath(QStringLiteral("alarm.wav")), CountingSound(200));
        SdlWaveAudioDevice device;

        QDir::setCurrent(withoutSound.path());
        QCOMPARE(device.Open(QStringLiteral("alarm.wav")), 0u);
        QDir::setCurrent(withSound.path());
        const std::uint32_t id = device.Open(QStringLiteral("alarm.wav"));
        QVERIFY(id != 0);

        // Once open, the sound is the device's: the file may go, the directory change.
        QVERIFY(QFile::remove(QStringLiteral("alarm.wav")));
        QDir::setCurrent(withoutSound.path());
        Notices notices;
        device.SeekToStart(id);
        device.Play(id, notices.For(0));
        QVERIFY(WaitForNotice(notices.count[0]));
        device.Close(id);

        const auto runs = Runs(out.Samples());
        QCOMPARE(runs.size(), std::size_t{1});
        QCOMPARE(runs[0].first, 0);
        QCOMPARE(runs[0].last, FramesIn(200) - 1);
    }

    void closeReleasesTheOutputAndAnotherOpenWorks()
    {
        DiskOutput out(m_dir.path());
        WriteFile(QStringLiteral("alarm.wav"), CountingSound(200));
        for (int round = 0; round < 3; ++round) {
            SdlWaveAudioDevice device;
            const std::uint32_t id = device.Open(QStringLiteral("alarm.wav"));
            QVERIFY(id != 0);
            QCOMPARE(SDL_GetAudioDeviceStatus(id), SDL_AUDIO_PLAYING);
            device.SeekToStart(id);
            device.Play(id, nullptr);
            device.Close(id);
            QCOMPARE(SDL_GetAudioDeviceStatus(id), SDL_AUDIO_STOPPED);
            QCOMPARE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
            const std::size_t written = out.Written();
            QThread::msleep(50);
            QCOMPARE(out.Written(), written); // nothing writes to the output any more
        }
    }

private:
    QTemporaryDir m_dir;
};

QTEST_MAIN(SdlDeviceTest)
#include "SdlDeviceTest.moc"
