#include "alarm-sound/AlarmSound.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace nimbrel::alarm_sound {

namespace {

constexpr int kRate = 44100;

// A burst of ten pulses, 3 + 2, a pause, 3 + 2: the rhythm a ward knows as
// the high-priority alarm. Times in ms; a pulse's length includes its ramps.
constexpr double kPulseMs = 110;
constexpr double kRampMs = 15;           // rise and fall, raised cosine: no click at either end
constexpr double kGapMs = 45;            // between the pulses of a group
constexpr double kGroupGapMs = 200;      // between the 3 and the 2: two gaps and a pulse
constexpr double kBurstPauseMs = 400;    // between the two halves of the burst

// One tone with strong harmonics, so that it stands out of ward noise and
// can be located: a 500 Hz fundamental and its 2nd to 6th harmonics (1 to 3 kHz).
constexpr double kFundamentalHz = 500;
constexpr double kHarmonicLevels[] = {1.0, 0.8, 0.6, 0.5, 0.4, 0.3};

constexpr double kPeakLevel = 0.708; // -3 dBFS

double Tone(double t)
{
    double sum = 0;
    int k = 1;
    for (double level : kHarmonicLevels)
        sum += level * std::sin(2 * std::numbers::pi * kFundamentalHz * k++ * t);
    return sum;
}

double Envelope(double msIntoPulse)
{
    const double edge = std::min(msIntoPulse, kPulseMs - msIntoPulse);
    if (edge >= kRampMs)
        return 1;
    return 0.5 - 0.5 * std::cos(std::numbers::pi * std::max(edge, 0.0) / kRampMs);
}

// The silence that follows each of the ten pulses (none after the last).
std::vector<double> GapsAfterPulses()
{
    return {kGapMs, kGapMs, kGroupGapMs, kGapMs, kBurstPauseMs, kGapMs, kGapMs, kGroupGapMs, kGapMs, 0};
}

int Samples(double ms)
{
    return static_cast<int>(std::lround(ms * kRate / 1000));
}

} // namespace

wave::Bytes MakeAlarmSound()
{
    // The tone's own peak sets the gain; 10 ms hold every phase at which the
    // tone is sampled (five periods of 88.2 samples).
    double tonePeak = 0;
    for (int i = 0; i < kRate / 100; ++i)
        tonePeak = std::max(tonePeak, std::abs(Tone(static_cast<double>(i) / kRate)));
    const double gain = kPeakLevel * 32767 / tonePeak;

    std::vector<double> signal;
    for (double gapMs : GapsAfterPulses()) {
        const int pulse = Samples(kPulseMs);
        for (int i = 0; i < pulse; ++i) {
            const double t = static_cast<double>(i) / kRate;
            signal.push_back(gain * Envelope(t * 1000) * Tone(t));
        }
        signal.insert(signal.end(), Samples(gapMs), 0.0);
    }

    wave::Bytes data;
    for (double s : signal)
        wave::PutLittleEndian(data, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(s))), 2);
    wave::Format format;
    format.rate = kRate;
    return wave::MakeWaveFile(format, data);
}

} // namespace nimbrel::alarm_sound
