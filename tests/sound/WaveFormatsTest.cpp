// The wave formats people drop in as their own "alarm.wav", each made here:
// what SDL 2.26 decodes plays from its first sample exactly as the file holds
// it (the output runs in the file's own decoded format, so the disk driver
// writes those very samples); what it cannot decode, and a sample rate
// outside 8 to 192 kHz, fails at the open.
#include "CountingSound.h"
#include "DiskOutput.h"
#include "FormatFixtures.h"

#include "backends/audio/SdlWaveAudioDevice.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cstring>
#include <functional>

using namespace nimbrel;
using namespace nimbrel::sound_test;

// Qt Test keeps table values in QVariant, so the function type must be a known metatype before
// addColumn and QFETCH use it. The macro has to stand at global scope.
Q_DECLARE_METATYPE(std::function<FormatFixture()>)

namespace {

// Turns the raw output into interleaved samples at full scale ±1, the form of the fixtures'
// expected values. The integer formats are scaled by powers of two, which a double holds without
// rounding, so the test can compare with plain inequality.
std::vector<double> Decode(const QByteArray& raw, Decoded format)
{
    std::vector<double> out;
    const auto* bytes = reinterpret_cast<const unsigned char*>(raw.constData());
    const auto size = static_cast<std::size_t>(raw.size());
    switch (format) {
    case Decoded::U8:
        // Unsigned 8-bit sound has its silence at 128, so 128 gives 0, 192 gives 0.5 and 0 gives
        // -1.
        for (std::size_t i = 0; i < size; ++i)
            out.push_back((bytes[i] - 128) / 128.0);
        break;
    case Decoded::S16:
        // Low byte first; the cast to 16 bits brings back the sign: bytes 0x00 0xC0 make 49152,
        // which becomes -16384 and so -0.5. The bound leaves out an incomplete sample at the end.
        for (std::size_t i = 0; i + 2 <= size; i += 2)
            out.push_back(static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8) / 32768.0);
        break;
    case Decoded::S32:
        for (std::size_t i = 0; i + 4 <= size; i += 4) {
            std::int32_t v;
            // Copied rather than read through a cast pointer, which would break the aliasing
            // rules. The bytes are taken in the machine's own order.
            std::memcpy(&v, bytes + i, 4);
            // Scales by 2 to the power -31: 0x40000000 gives 0.5.
            out.push_back(std::ldexp(static_cast<double>(v), -31));
        }
        break;
    case Decoded::F32:
        for (std::size_t i = 0; i + 4 <= size; i += 4) {
            float v;
            std::memcpy(&v, bytes + i, 4);
            out.push_back(v);
        }
        break;
    }
    return out;
}

} // namespace

class WaveFormatsTest : public QObject {
    Q_OBJECT
private slots:
    void init() { QDir::setCurrent(m_dir.path()); }

    void playsExactlyOrFailsAtTheOpen_data()
    {
        // The column holds a function and not the finished fixture, so a file is made only when
        // its row runs.
        QTest::addColumn<std::function<FormatFixture()>>("make");
        QTest::addColumn<bool>("plays");
        using F = std::function<FormatFixture()>;
        QTest::newRow("PCM 8-bit mono 8 kHz") << F([] { return PcmFixture(8, 1, 8000); }) << true;
        QTest::newRow("PCM 8-bit stereo 11.025 kHz") << F([] { return PcmFixture(8, 2, 11025); }) << true;
        QTest::newRow("PCM 16-bit mono 16 kHz") << F([] { return PcmFixture(16, 1, 16000); }) << true;
        QTest::newRow("PCM 16-bit stereo 44.1 kHz") << F([] { return PcmFixture(16, 2, 44100); }) << true;
        QTest::newRow("PCM 16-bit stereo 96 kHz") << F([] { return PcmFixture(16, 2, 96000); }) << true;
        QTest::newRow("PCM 16-bit mono 192 kHz") << F([] { return PcmFixture(16, 1, 192000); }) << true;
        // SDL widens 24-bit samples to 32 bits, which is why Decoded has no 24-bit member.
        QTest::newRow("PCM 24-bit mono 48 kHz") << F([] { return PcmFixture(24, 1, 48000); }) << true;
        QTest::newRow("PCM 24-bit stereo 96 kHz") << F([] { return PcmFixture(24, 2, 96000); }) << true;
        QTest::newRow("PCM 32-bit mono 22.05 kHz") << F([] { return PcmFixture(32, 1, 22050); }) << true;
        QTest::newRow("PCM 32-bit stereo 88.2 kHz") << F([] { return PcmFixture(32, 2, 88200); }) << true;
        QTest::newRow("float 32-bit mono 32 kHz") << F([] { return FloatFixture(32, 1, 32000); }) << true;
        QTest::newRow("float 32-bit stereo 96 kHz") << F([] { return FloatFixture(32, 2, 96000); }) << true;
        // SDL's wave loader takes float samples of 32 bits only, so this row expects the open to
        // fail.
        QTest::newRow("float 64-bit mono 44.1 kHz") << F([] { return FloatFixture(64, 1, 44100); }) << false;
        QTest::newRow("extensible PCM 16-bit stereo 48 kHz")
            << F([] { return PcmFixture(16, 2, 48000, true); }) << true;
        QTest::newRow("extensible float 32-bit mono 96 kHz")
            << F([] { return FloatFixture(32, 1, 96000, true); }) << true;
        QTest::newRow("mu-law mono 8 kHz") << F([] { return G711Fixture(true, 1, 8000); }) << true;
        QTest::newRow("mu-law stereo 22.05 kHz") << F([] { return G711Fixture(true, 2, 22050); }) << true;
        QTest::newRow("A-law mono 8 kHz") << F([] { return G711Fixture(false, 1, 8000); }) << true;
        QTest::newRow("A-law stereo 11.025 kHz") << F([] { return G711Fixture(false, 2, 11025); }) << true;
        QTest::newRow("IMA ADPCM mono 8 kHz") << F([] { return ImaAdpcmFixture(1, 8000); }) << true;
        QTest::newRow("IMA ADPCM stereo 44.1 kHz") << F([] { return ImaAdpcmFixture(2, 44100); }) << true;
        QTest::newRow("MS ADPCM mono 11.025 kHz") << F([] { return MsAdpcmFixture(1, 11025); }) << true;
        QTest::newRow("MS ADPCM stereo 22.05 kHz") << F([] { return MsAdpcmFixture(2, 22050); }) << true;
        QTest::newRow("GSM 6.10 mono 8 kHz") << F([] { return Gsm610Fixture(8000); }) << false;
    }

    void playsExactlyOrFailsAtTheOpen()
    {
        QFETCH(std::function<FormatFixture()>, make);
        QFETCH(bool, plays);
        const FormatFixture fixture = make();
        // Declared before the device, so it is destroyed after it.
        DiskOutput out(m_dir.path());
        WriteFile(QStringLiteral("alarm.wav"), fixture.file);
        SdlWaveAudioDevice device;
        const std::uint32_t id = device.Open(QStringLiteral("alarm.wav"));
        // A refused file gives id 0, which leaves nothing to play or close.
        if (!plays) {
            QCOMPARE(id, 0u);
            return;
        }
        QVERIFY(id != 0);
        // Atomic because the notice of a play that reaches its end comes on another thread than
        // this one.
        std::atomic<bool> ended = false;
        device.SeekToStart(id);
        device.Play(id, [&] { ended = true; });
        // Waits for at least 5 s in steps of 1 ms, so a notice that never comes fails the check
        // below instead of hanging the test.
        for (int i = 0; i < 5000 && !ended; ++i)
            QThread::msleep(1);
        QVERIFY(ended);
        device.Close(id); // the last buffer is written before the output closes

        const auto played = Decode(out.Raw(), fixture.decoded);
        // The output writes silence until the play begins, so the first sample other than zero
        // marks the start of the sound.
        const auto start = std::find_if(played.begin(), played.end(), [](double s) { return s != 0; });
        // The sound must begin on a whole frame. In stereo an offset of 4096 passes, while 4097
        // would mean that the first sample heard belongs to the second channel.
        QCOMPARE((start - played.begin()) % fixture.channels, 0);
        // Keeps the indexing below within the played samples. It also catches an output that
        // stayed silent, where start is the end and the difference is 0.
        QVERIFY(played.end() - start >= static_cast<std::ptrdiff_t>(fixture.expected.size()));
        for (std::size_t i = 0; i < fixture.expected.size(); ++i)
            if (start[static_cast<std::ptrdiff_t>(i)] != fixture.expected[i])
                QFAIL(qPrintable(QStringLiteral("sample %1: %2 played, %3 in the file")
                                     .arg(i)
                                     .arg(start[static_cast<std::ptrdiff_t>(i)], 0, 'g', 12)
                                     .arg(fixture.expected[i], 0, 'g', 12)));
    }

    // The output would run at the file's rate: one buffer of a 1 Hz file
    // lasts a minute (the close waits it out), and a file declaring
    // 2,147,483,647 Hz has the output fed as fast as the processor can.
    void ratesOutsideTheRangeFailAtTheOpen_data()
    {
        QTest::addColumn<quint32>("rate");
        QTest::addColumn<bool>("plays");
        // 7999 and 192001 lie one step outside the limits, and the two rows below lie on them, so
        // a limit moved by one either way shows up. The column is unsigned 32-bit to hold the
        // largest rate, 4294967295.
        for (quint32 rate : {1u, 2u, 10u, 4000u, 7999u, 192001u, 384000u, 2147483647u, 4294967295u})
            QTest::addRow("%u Hz", rate) << rate << false;
        QTest::newRow("8000 Hz") << 8000u << true;
        QTest::newRow("192000 Hz") << 192000u << true;
    }
    void ratesOutsideTheRangeFailAtTheOpen()
    {
        QFETCH(quint32, rate);
        QFETCH(bool, plays);
        wave::Format format;
        format.channels = 1;
        format.rate = rate;
        // Round brackets give 2000 bytes of value 0x40; braces would make a list of two bytes.
        const wave::Bytes data(2000, 0x40); // 1,000 frames, 16-bit mono
        WriteFile(QStringLiteral("alarm.wav"), wave::MakeWaveFile(format, data));
        DiskOutput out(m_dir.path());
        SdlWaveAudioDevice device;
        const std::uint32_t id = device.Open(QStringLiteral("alarm.wav"));
        // Accepted and refused rates share this check, since only a successful open gives an id
        // other than 0. Nothing is played, as the rate is judged at the open.
        QCOMPARE(id != 0, plays);
    }

private:
    QTemporaryDir m_dir;
};

QTEST_MAIN(WaveFormatsTest)
#include "WaveFormatsTest.moc"
