// The shipped "alarm.wav", measured: a burst of ten pulses in the rhythm of a
// high-priority alarm (3 + 2, a pause, 3 + 2), each pulse a tone with a
// fundamental between 150 and 1000 Hz and at least four harmonics between
// 300 and 4000 Hz within 15 dB of it, the whole under 3 s so that each 3 s
// restart plays it whole. And the generator in the repository still makes it.
#include "alarm-sound/AlarmSound.h"
#include "wave/WaveFile.h"

#include <QFile>
#include <QTest>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>

using namespace nimbrel;

namespace {

struct Span {
    double startMs;
    double endMs;
    double Length() const { return endMs - startMs; }
};

wave::Bytes ShippedFile(const char* path = NIMBREL_SHIPPED_ALARM)
{
    QFile file(QString::fromUtf8(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return wave::Bytes(bytes.begin(), bytes.end());
}

std::vector<double> Pcm16(const wave::Bytes& data)
{
    std::vector<double> samples;
    for (std::size_t i = 0; i + 1 < data.size(); i += 2)
        samples.push_back(static_cast<std::int16_t>(data[i] | data[i + 1] << 8) / 32768.0);
    return samples;
}

// Where the sound is on: its RMS over 4 ms, taken every 1 ms, above half
// (-6 dB) of its largest value.
std::vector<Span> Pulses(const std::vector<double>& samples, int rate)
{
    const int step = rate / 1000;
    std::vector<double> rms;
    for (std::size_t at = 0; at + 4 * step <= samples.size(); at += step) {
        double sum = 0;
        for (int i = 0; i < 4 * step; ++i)
            sum += samples[at + i] * samples[at + i];
        rms.push_back(std::sqrt(sum / (4 * step)));
    }
    const double threshold = *std::max_element(rms.begin(), rms.end()) / 2;
    std::vector<Span> pulses;
    bool on = false;
    for (std::size_t ms = 0; ms < rms.size(); ++ms) {
        const double centreMs = static_cast<double>(ms) + 2;
        if (!on && rms[ms] > threshold)
            pulses.push_back({centreMs, centreMs});
        if (rms[ms] > threshold)
            pulses.back().endMs = centreMs;
        on = rms[ms] > threshold;
    }
    return pulses;
}

// The level in dB of a Hann-windowed stretch of the sound at each frequency
// from 50 to 4500 Hz, every 5 Hz.
constexpr int kLowestHz = 50, kHighestHz = 4500, kStepHz = 5;

std::vector<double> Spectrum(const std::vector<double>& samples, int rate, Span span)
{
    const auto first = static_cast<std::size_t>(span.startMs * rate / 1000);
    const auto count = static_cast<std::size_t>(span.Length() * rate / 1000);
    std::vector<double> windowed(count);
    for (std::size_t i = 0; i < count; ++i)
        windowed[i] = samples[first + i] * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / (count - 1)));
    std::vector<double> levels;
    for (int hz = kLowestHz; hz <= kHighestHz; hz += kStepHz) {
        const std::complex<double> turn = std::polar(1.0, -2 * std::numbers::pi * hz / rate);
        std::complex<double> sum, phase = 1;
        for (double s : windowed) {
            sum += s * phase;
            phase *= turn;
        }
        levels.push_back(20 * std::log10(std::abs(sum) + 1e-12));
    }
    return levels;
}

double LevelNear(const std::vector<double>& spectrum, double hz)
{
    double level = -1e9;
    for (int f = kLowestHz; f <= kHighestHz; f += kStepHz)
        if (std::abs(f - hz) <= 10)
            level = std::max(level, spectrum[(f - kLowestHz) / kStepHz]);
    return level;
}

} // namespace

class AlarmSoundFileTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        const auto contents = wave::ReadWaveFile(ShippedFile());
        QVERIFY(contents.has_value());
        QCOMPARE(contents->format.tag, wave::kPcm);
        QCOMPARE(contents->format.bitsPerSample, std::uint16_t{16});
        QCOMPARE(contents->format.channels, std::uint16_t{1});
        m_rate = static_cast<int>(contents->format.rate);
        m_samples = Pcm16(contents->data);
        m_pulses = Pulses(m_samples, m_rate);
    }

    void isShortEnoughToBeHeardWholeAtEachRestart() { QVERIFY(static_cast<double>(m_samples.size()) / m_rate < 3.0); }

    void isLoudWithoutClipping()
    {
        double peak = 0;
        for (double s : m_samples)
            peak = std::max(peak, std::abs(s));
        const double peakDb = 20 * std::log10(peak);
        QVERIFY2(peakDb > -6 && peakDb < -0.5, qPrintable(QString::number(peakDb)));
    }

    void isTenPulsesInTheHighPriorityRhythm()
    {
        QCOMPARE(m_pulses.size(), std::size_t{10});
        for (const Span& pulse : m_pulses)
            QVERIFY2(pulse.Length() >= 80 && pulse.Length() <= 150, qPrintable(QString::number(pulse.Length())));

        std::vector<double> gaps;
        for (std::size_t i = 0; i + 1 < m_pulses.size(); ++i)
            gaps.push_back(m_pulses[i + 1].startMs - m_pulses[i].endMs);
        double longestInGroup = 0;
        for (std::size_t after : {0, 1, 3, 5, 6, 8}) { // within the groups of 3 and of 2
            QVERIFY2(gaps[after] >= 15 && gaps[after] <= 80, qPrintable(QString::number(gaps[after])));
            longestInGroup = std::max(longestInGroup, gaps[after]);
        }
        for (std::size_t after : {2, 7}) // between a 3 and its 2
            QVERIFY(gaps[after] > 1.5 * longestInGroup && gaps[after] < gaps[4]);
        QVERIFY2(gaps[4] >= 350 && gaps[4] <= 1300, qPrintable(QString::number(gaps[4]))); // the pause
    }

    void eachPulseHasAFundamentalAndFourStrongHarmonics()
    {
        QCOMPARE(m_pulses.size(), std::size_t{10});
        for (const Span& pulse : m_pulses) {
            // The steady middle of the pulse, clear of its rise and fall.
            const auto spectrum = Spectrum(m_samples, m_rate, {pulse.startMs + 15, pulse.endMs - 15});
            double fundamental = 0, fundamentalLevel = -1e9;
            for (int hz = 150; hz <= 1000; hz += kStepHz) {
                const double level = spectrum[(hz - kLowestHz) / kStepHz];
                if (level > fundamentalLevel)
                    std::tie(fundamental, fundamentalLevel) = std::tie(hz, level);
            }
            for (int hz = kLowestHz; hz < fundamental - 50; hz += kStepHz)
                QVERIFY2(spectrum[(hz - kLowestHz) / kStepHz] < fundamentalLevel - 20,
                         "a lower tone under the fundamental");

            int strongHarmonics = 0;
            for (int k = 2; k * fundamental <= 4000; ++k)
                if (k * fundamental >= 300 && LevelNear(spectrum, k * fundamental) >= fundamentalLevel - 15)
                    ++strongHarmonics;
            QVERIFY2(strongHarmonics >= 4,
                     qPrintable(QStringLiteral("%1 Hz: %2 harmonics").arg(fundamental).arg(strongHarmonics)));
        }
    }

    void generatorMakesTheShippedFile_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("kind"); // 0 the alarm, 1 the station's medium, 2 its low
        QTest::newRow("alarm.wav") << QStringLiteral(NIMBREL_SHIPPED_ALARM) << 0;
        QTest::newRow("technical.wav") << QStringLiteral(NIMBREL_SHIPPED_TECHNICAL) << 1;
        QTest::newRow("low.wav") << QStringLiteral(NIMBREL_SHIPPED_LOW) << 2;
    }

    void generatorMakesTheShippedFile()
    {
        QFETCH(QString, path);
        QFETCH(int, kind);
        // To the least step of a sample: the sine of another libm may round the other way.
        const wave::Bytes shipped = ShippedFile(qPrintable(path));
        const wave::Bytes made = std::array{alarm_sound::MakeAlarmSound, alarm_sound::MakeTechnicalSound,
                                            alarm_sound::MakeLowSound}[static_cast<std::size_t>(kind)]();
        QCOMPARE(made.size(), shipped.size());
        const auto a = wave::ReadWaveFile(made), b = wave::ReadWaveFile(shipped);
        QVERIFY(a && b);
        QVERIFY(std::equal(made.begin(), made.end() - static_cast<std::ptrdiff_t>(a->data.size()), shipped.begin()));
        const auto madeSamples = Pcm16(a->data), shippedSamples = Pcm16(b->data);
        for (std::size_t i = 0; i < madeSamples.size(); ++i)
            QVERIFY(std::abs(madeSamples[i] - shippedSamples[i]) * 32768 <= 1.0 + 1e-9);
    }

    void theStationsOwnSoundsKeepTheirPriorityRhythm_data()
    {
        QTest::addColumn<bool>("medium");
        QTest::addColumn<std::size_t>("pulses");
        QTest::newRow("medium: three pulses") << true << std::size_t{3};
        QTest::newRow("low: a single pulse") << false << std::size_t{1};
    }

    void theStationsOwnSoundsKeepTheirPriorityRhythm()
    {
        // Pulses and the silences between them of 125 to 250 ms, as the
        // standard asks of a medium-priority burst and of a low one's pulses.
        QFETCH(bool, medium);
        QFETCH(std::size_t, pulses);
        const auto sound = wave::ReadWaveFile(medium ? alarm_sound::MakeTechnicalSound() : alarm_sound::MakeLowSound());
        QVERIFY(sound);
        const auto found = Pulses(Pcm16(sound->data), static_cast<int>(sound->format.rate));
        QCOMPARE(found.size(), pulses);
        for (std::size_t i = 0; i < found.size(); ++i) {
            QVERIFY2(found[i].Length() >= 125 && found[i].Length() <= 250,
                     qPrintable(QString::number(found[i].Length())));
            if (i + 1 < found.size()) {
                const double gap = found[i + 1].startMs - found[i].endMs;
                QVERIFY2(gap >= 125 && gap <= 250, qPrintable(QString::number(gap)));
            }
        }
    }

    void theTechnicalSoundIsQuieterAndShorter()
    {
        // The station's technical alarm must not be taken for a bed's: at least 10 dB lower, and shorter.
        const auto alarm = wave::ReadWaveFile(alarm_sound::MakeAlarmSound());
        const auto technical = wave::ReadWaveFile(alarm_sound::MakeTechnicalSound());
        QVERIFY(alarm && technical);
        auto peak = [](const std::vector<double>& v) {
            double p = 0;
            for (double x : v)
                p = std::max(p, std::abs(x));
            return p;
        };
        const double ratio = peak(Pcm16(technical->data)) / peak(Pcm16(alarm->data));
        QVERIFY2(20 * std::log10(ratio) <= -10, qPrintable(QString::number(20 * std::log10(ratio))));
        QVERIFY(technical->data.size() < alarm->data.size() / 2);
    }

private:
    int m_rate = 0;
    std::vector<double> m_samples;
    std::vector<Span> m_pulses;
};

QTEST_APPLESS_MAIN(AlarmSoundFileTest)
#include "AlarmSoundFileTest.moc"
