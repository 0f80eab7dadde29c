#include "alarm-sound/AlarmSound.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace nimbrel::alarm_sound {

namespace {

constexpr int kRate = 44100;

// Times in ms; a pulse's length includes its ramps.
constexpr double kRampMs = 15; // rise and fall, raised cosine: no click at either end

// One tone with strong harmonics, so that it stands out of ward noise and
// can be located: a fundamental and its 2nd to 6th harmonics.
constexpr double kHarmonicLevels[] = {1.0, 0.8, 0.6, 0.5, 0.4, 0.3};

struct Burst {
    double pulseMs;
    double fundamentalHz;
    double peakLevel;           // of full scale
    std::vector<double> gapsMs; // the silence after each pulse (none after the last)
};

// Ten pulses, 3 + 2, a pause, 3 + 2: the rhythm a ward knows as the
// high-priority alarm, at 500 Hz (harmonics 1 to 3 kHz), -3 dBFS.
Burst HighPriority()
{
    constexpr double kGapMs = 45;         // between the pulses of a group
    constexpr double kGroupGapMs = 200;   // between the 3 and the 2: two gaps and a pulse
    constexpr double kBurstPauseMs = 400; // between the two halves of the burst
    return {
        110, 500, 0.708, {kGapMs, kGapMs, kGroupGapMs, kGapMs, kBurstPauseMs, kGapMs, kGapMs, kGroupGapMs, kGapMs, 0}};
}

// Three longer, lower pulses at -15 dBFS, the rhythm of a medium-priority
// alarm (pulses and the silences between them of 125 to 250 ms): heard at the
// desk, plainly not the bed alarm.
Burst Medium() { return {180, 400, 0.178, {150, 150, 0}}; }

// One short pulse, quieter still (-21 dBFS): a low-priority alarm is told
// once, and then only seen.
Burst Low() { return {150, 400, 0.089, {0}}; }

double Tone(const Burst& b, double t)
{
    double sum = 0;
    int k = 1;
    for (double level : kHarmonicLevels)
        sum += level * std::sin(2 * std::numbers::pi * b.fundamentalHz * k++ * t);
    return sum;
}

double Envelope(const Burst& b, double msIntoPulse)
{
    const double edge = std::min(msIntoPulse, b.pulseMs - msIntoPulse);
    if (edge >= kRampMs)
        return 1;
    return 0.5 - 0.5 * std::cos(std::numbers::pi * std::max(edge, 0.0) / kRampMs);
}

int Samples(double ms) { return static_cast<int>(std::lround(ms * kRate / 1000)); }

wave::Bytes MakeBurst(const Burst& b)
{
    // The tone's own peak sets the gain; 10 ms hold every phase at which the
    // tone is sampled (five periods of 88.2 samples at 500 Hz, four of 110.25 at 400 Hz).
    double tonePeak = 0;
    for (int i = 0; i < kRate / 100; ++i)
        tonePeak = std::max(tonePeak, std::abs(Tone(b, static_cast<double>(i) / kRate)));
    const double gain = b.peakLevel * 32767 / tonePeak;

    std::vector<double> signal;
    for (double gapMs : b.gapsMs) {
        const int pulse = Samples(b.pulseMs);
        for (int i = 0; i < pulse; ++i) {
            const double t = static_cast<double>(i) / kRate;
            signal.push_back(gain * Envelope(b, t * 1000) * Tone(b, t));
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

} // namespace

wave::Bytes MakeAlarmSound() { return MakeBurst(HighPriority()); }

wave::Bytes MakeTechnicalSound() { return MakeBurst(Medium()); }

wave::Bytes MakeLowSound() { return MakeBurst(Low()); }

} // namespace nimbrel::alarm_sound
