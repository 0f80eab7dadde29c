#pragma once
// Wave files of the formats people drop in as their own "alarm.wav", made
// here from one short two-tone signal, each with the samples a decoder must
// give back: the encoders track the decoder's state, so for the lossy
// formats (G.711, ADPCM) the expected samples are exact too.
#include "wave/WaveFile.h"

#include <vector>

namespace nimbrel::sound_test {

// The sample format the decoded sound, and so the output, is in.
enum class Decoded { U8, S16, S32, F32 };

struct FormatFixture {
    wave::Bytes file;
    Decoded decoded = Decoded::S16;
    int channels = 1;
    std::vector<double> expected; // interleaved, full scale ±1
};

FormatFixture PcmFixture(int bits, int channels, int rate, bool extensible = false);
FormatFixture FloatFixture(int bits, int channels, int rate, bool extensible = false);
FormatFixture G711Fixture(bool muLaw, int channels, int rate);
FormatFixture ImaAdpcmFixture(int channels, int rate);
FormatFixture MsAdpcmFixture(int channels, int rate);
// A GSM 6.10 header and data; this one only has to fail cleanly.
FormatFixture Gsm610Fixture(int rate);

} // namespace nimbrel::sound_test
