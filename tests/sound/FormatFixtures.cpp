/*
 * Builds WAVE files in several encodings, most with the samples a decoder should give for them. A
 * fixture takes a tone from Signal, encodes it and records what the codes expand to, not the tone
 * itself, so the loss of the encoding doesn't count as a decoder's error. The ADPCM encoders
 * therefore carry the decoder's state along and read each expected sample from it. The GSM fixture
 * only fills its blocks with a fixed byte and sets no expected samples.
 */
#include "FormatFixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

namespace nimbrel::sound_test {

namespace {

constexpr int kSignalMs = 40;

// A tone per channel (440 Hz, 550 Hz, ...) at half scale, starting away from
// 0 so that the first sample played is never taken for silence.
std::vector<double> Signal(int channels, int frames, int rate)
{
    std::vector<double> signal;
    // Frames outside and channels inside give the interleaved order of WAVE data. Frame 0 holds
    // 0.5 * sin(pi / 3), about 0.433, in every channel.
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            signal.push_back(0.5 * std::sin(2 * std::numbers::pi * (440 + 110 * c) * i / rate + std::numbers::pi / 3));
    return signal;
}

// Frames per channel, rounded down: 16000 Hz gives 640 and 11025 Hz gives 441.
int Frames(int rate) { return rate * kSignalMs / 1000; }

void PutSigned(wave::Bytes& out, std::int32_t value, int bytes)
{
    // The cast keeps the two's complement bits, so the low bytes are right at any width: -2 in two
    // bytes is FE FF.
    wave::PutLittleEndian(out, static_cast<std::uint32_t>(value), bytes);
}

// The extensible format chunk's tail: valid bits, no speaker positions, and
// the sub-format GUID built on the plain format tag.
wave::Format Extensible(wave::Format plain)
{
    wave::Format f = plain;
    f.tag = wave::kExtensible;
    // The tail built here is 22 bytes: 2 of valid bits, 4 of speaker positions and 16 of GUID,
    // whose first four are the plain tag.
    f.extra.clear();
    wave::PutLittleEndian(f.extra, plain.bitsPerSample, 2);
    wave::PutLittleEndian(f.extra, 0, 4);
    wave::PutLittleEndian(f.extra, plain.tag, 4);
    const std::uint8_t guidTail[] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    f.extra.insert(f.extra.end(), std::begin(guidTail), std::end(guidTail));
    return f;
}

// Leaves the block size and byte rate at the defaults of wave::Format; the ADPCM and GSM fixtures
// set them afterwards.
wave::Format PlainFormat(std::uint16_t tag, int bits, int channels, int rate)
{
    wave::Format f;
    f.tag = tag;
    f.bitsPerSample = static_cast<std::uint16_t>(bits);
    f.channels = static_cast<std::uint16_t>(channels);
    f.rate = static_cast<std::uint32_t>(rate);
    return f;
}

std::int16_t Clamp16(std::int32_t v) { return static_cast<std::int16_t>(std::clamp<std::int32_t>(v, -32768, 32767)); }

// G.711: sign, a 3-bit segment and a 4-bit step, as the standard expands it.
std::int16_t ExpandMuLaw(std::uint8_t code)
{
    // Mu-law codes are stored inverted. Code 0xFF becomes 0 and expands to 0x84 - 0x84 = 0; code
    // 0x80 becomes 0x7F and expands to (252 << 7) - 132 = 32124.
    const std::uint8_t u = static_cast<std::uint8_t>(~code);
    const int magnitude = (((u & 0x0F) << 3) + 0x84) << ((u >> 4) & 0x07);
    return static_cast<std::int16_t>((u & 0x80) ? 0x84 - magnitude : magnitude - 0x84);
}

std::int16_t ExpandALaw(std::uint8_t code)
{
    // A-law inverts every other bit, which the XOR undoes. Code 0xD5 becomes 0x80, segment 0, and
    // gives 8; 0x55 gives -8, so no code expands to 0.
    const std::uint8_t a = code ^ 0x55;
    const int segment = (a >> 4) & 0x07;
    int magnitude = (a & 0x0F) << 4;
    // Segments 0 and 1 share one step size: only the offset differs, and the doubling starts at
    // segment 2.
    magnitude += segment == 0 ? 8 : 0x108;
    if (segment > 1)
        magnitude <<= segment - 1;
    return static_cast<std::int16_t>((a & 0x80) ? magnitude : -magnitude);
}

// The code whose expansion lies nearest to `sample`.
std::uint8_t CompandNearest(std::int16_t sample, std::int16_t (*expand)(std::uint8_t))
{
    int best = 0;
    // The strict comparison keeps the lower code on a tie. Mu-law codes 0x7F and 0xFF both expand
    // to 0, so a sample of 0 becomes 0x7F.
    for (int code = 1; code < 256; ++code)
        if (std::abs(expand(static_cast<std::uint8_t>(code)) - sample) <
            std::abs(expand(static_cast<std::uint8_t>(best)) - sample))
            best = code;
    return static_cast<std::uint8_t>(best);
}

// IMA ADPCM: 4-bit codes scaled by a step that adapts through the step table.
constexpr int kImaSteps[89] = {7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
                               25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
                               88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
                               307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
                               1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
                               3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
                               12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Indexed by the code without its sign bit: small differences move one entry down the step table,
// large ones up to eight entries up.
constexpr int kImaIndexChange[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

struct ImaChannel {
    std::int32_t predicted = 0;
    int index = 0;

    // Picks the code for `target` and moves on as the decoder will.
    std::uint8_t Encode(std::int32_t target)
    {
        // The code's bits are a sign, then a step, half a step and a quarter. From predicted 0 and
        // step 7, a target of 10 takes 7 and then 3, giving code 6.
        const int step = kImaSteps[index];
        int diff = target - predicted;
        std::uint8_t code = 0;
        if (diff < 0) {
            code = 8;
            diff = -diff;
        }
        if (diff >= step) {
            code |= 4;
            diff -= step;
        }
        if (diff >= step / 2) {
            code |= 2;
            diff -= step / 2;
        }
        if (diff >= step / 4)
            code |= 1;
        // Rebuilt from the code with the decoder's shifts, not taken from the difference. Step 7
        // with code 6 gives 0 + 7 + 3 = 10, and a step of 16 moves by 2 even for code 0.
        int delta = step >> 3;
        if (code & 4)
            delta += step;
        if (code & 2)
            delta += step >> 1;
        if (code & 1)
            delta += step >> 2;
        // The next code starts from the decoded value, not from the target; otherwise the encoder
        // and the decoder would drift apart.
        predicted = Clamp16(predicted + ((code & 8) ? -delta : delta));
        index = std::clamp(index + kImaIndexChange[code & 7], 0, 88);
        return code;
    }
};

// MS ADPCM: each block predicts from the two samples before with one of the
// seven coefficient pairs the format chunk lists.
constexpr int kMsCoefficients[7][2] = {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};
// Factors in 1/256, indexed by the code as an unsigned nibble: entry 8 belongs to an error of -8
// and triples the delta.
constexpr int kMsAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};

struct MsChannel {
    // sample1 is the newest decoded sample and sample2 the one before it.
    std::int32_t sample1 = 0, sample2 = 0, delta = 16;
    int predictor = 0;

    std::uint8_t Encode(std::int32_t target)
    {
        // With the pair {512, -256}, samples of 100 and before it 90 predict (51200 - 23040) / 256
        // = 110.
        const std::int32_t prediction =
            (sample1 * kMsCoefficients[predictor][0] + sample2 * kMsCoefficients[predictor][1]) / 256;
        // The error is counted in deltas and held to what a signed nibble can store. A delta is at
        // least 16, so the division is never by zero.
        const auto error = static_cast<std::int32_t>(
            std::clamp<double>(std::round(static_cast<double>(target - prediction) / delta), -8, 7));
        const std::uint8_t code = static_cast<std::uint8_t>(error & 0x0F);
        // The older sample must be saved before sample1 is overwritten.
        sample2 = sample1;
        sample1 = Clamp16(prediction + error * delta);
        // The floor keeps a quiet stretch from shrinking the delta to nothing: from 16, code 0
        // gives 14 and is raised to 16, while code 7 gives 38.
        delta = std::max(16, kMsAdaptation[code] * delta / 256);
        return code;
    }
};

std::vector<double> FullScale(const std::vector<std::int16_t>& samples)
{
    std::vector<double> out;
    // Dividing by 32768 maps -32768 to exactly -1 and 32767 to just under 1.
    for (std::int16_t s : samples)
        out.push_back(s / 32768.0);
    return out;
}

// An ADPCM file of `blocks` blocks of `blockAlign` bytes, each holding
// `framesPerBlock` frames; `formatTail` follows the frames per block in the
// format chunk.
wave::Bytes AdpcmFile(std::uint16_t tag, int channels, int rate, int blockAlign, int framesPerBlock, int blocks,
                      const wave::Bytes& data, const wave::Bytes& formatTail = {})
{
    wave::Format format = PlainFormat(tag, 4, channels, rate);
    format.blockAlign = static_cast<std::uint16_t>(blockAlign);
    // Multiplied before dividing to keep precision: 16000 * 256 / 505 gives 8110, where 256 / 505
    // alone would be 0.
    format.bytesPerSecond = static_cast<std::uint32_t>(rate * blockAlign / framesPerBlock);
    wave::PutLittleEndian(format.extra, static_cast<std::uint32_t>(framesPerBlock), 2);
    format.extra.insert(format.extra.end(), formatTail.begin(), formatTail.end());
    return wave::MakeWaveFile(format, data, static_cast<std::uint32_t>(blocks * framesPerBlock));
}

std::vector<std::int16_t> To16(const std::vector<double>& signal)
{
    std::vector<std::int16_t> out;
    for (double s : signal)
        out.push_back(static_cast<std::int16_t>(std::lround(s * 32767)));
    return out;
}

} // namespace

FormatFixture PcmFixture(int bits, int channels, int rate, bool extensible)
{
    FormatFixture f;
    f.channels = channels;
    // Widths other than 8 and 16 bits, 24 among them, are expected as 32-bit samples.
    f.decoded = bits == 8 ? Decoded::U8 : bits == 16 ? Decoded::S16 : Decoded::S32;
    wave::Bytes data;
    for (double s : Signal(channels, Frames(rate), rate)) {
        // For 8 bits full is 128: 0.433 becomes 55, is stored as 183 and expected as 55 / 128. The
        // expectation comes from the rounded q, so it has the file's precision.
        const double full = std::ldexp(1.0, bits - 1);
        const auto q = static_cast<std::int32_t>(std::lround(s * (full - 1)));
        // WAVE holds 8-bit PCM unsigned around 128, and wider samples signed.
        if (bits == 8)
            wave::PutLittleEndian(data, static_cast<std::uint32_t>(q + 128), 1);
        else
            PutSigned(data, q, bits / 8);
        f.expected.push_back(q / full);
    }
    const wave::Format plain = PlainFormat(wave::kPcm, bits, channels, rate);
    f.file = wave::MakeWaveFile(extensible ? Extensible(plain) : plain, data);
    return f;
}

FormatFixture FloatFixture(int bits, int channels, int rate, bool extensible)
{
    FormatFixture f;
    f.channels = channels;
    f.decoded = Decoded::F32;
    wave::Bytes data;
    for (double s : Signal(channels, Frames(rate), rate)) {
        // A 64-bit file stores the double itself, but the expected sample is narrowed to single
        // precision, as the decoded format is F32.
        const float single = static_cast<float>(s);
        std::uint8_t bytes[8];
        if (bits == 32)
            std::memcpy(bytes, &single, 4);
        else
            std::memcpy(bytes, &s, 8);
        data.insert(data.end(), bytes, bytes + bits / 8);
        f.expected.push_back(single);
    }
    const wave::Format plain = PlainFormat(wave::kIeeeFloat, bits, channels, rate);
    f.file = wave::MakeWaveFile(extensible ? Extensible(plain) : plain, data, Frames(rate));
    return f;
}

FormatFixture G711Fixture(bool muLaw, int channels, int rate)
{
    FormatFixture f;
    f.channels = channels;
    // The same function picks the nearest code and gives the expected sample, so the two can't
    // disagree.
    const auto expand = muLaw ? &ExpandMuLaw : &ExpandALaw;
    wave::Bytes data;
    std::vector<std::int16_t> decoded;
    for (std::int16_t s : To16(Signal(channels, Frames(rate), rate))) {
        data.push_back(CompandNearest(s, expand));
        decoded.push_back(expand(data.back()));
    }
    f.expected = FullScale(decoded);
    f.file = wave::MakeWaveFile(PlainFormat(muLaw ? wave::kMuLaw : wave::kALaw, 8, channels, rate), data, Frames(rate));
    return f;
}

FormatFixture ImaAdpcmFixture(int channels, int rate)
{
    // Each block: per channel the first sample whole and the step index, then
    // per channel in turn 4 bytes holding 8 codes, low nibble first.
    const int blockAlign = 256 * channels;
    // Per channel, 256 bytes less a 4-byte header leave 504 codes; with the header's own sample
    // that is 505 frames, for any number of channels.
    const int framesPerBlock = (blockAlign - 4 * channels) * 8 / (4 * channels) + 1;
    // Only whole blocks are made, and the signal is cut to fit them: 44100 Hz has 1764 frames and
    // gets 3 blocks, while 8000 Hz has 320 and is raised to one full block.
    const int blocks = std::max(1, Frames(rate) / framesPerBlock);
    const auto signal = To16(Signal(channels, blocks * framesPerBlock, rate));

    FormatFixture f;
    f.channels = channels;
    // Kept outside the block loop: the step index carries over from block to block and is written
    // into each header, while the prediction starts anew.
    std::vector<ImaChannel> state(static_cast<std::size_t>(channels));
    std::vector<std::int16_t> decoded(signal.size());
    wave::Bytes data;
    for (int block = 0; block < blocks; ++block) {
        const std::size_t first = static_cast<std::size_t>(block * framesPerBlock * channels);
        for (int c = 0; c < channels; ++c) {
            ImaChannel& ch = state[static_cast<std::size_t>(c)];
            ch.predicted = signal[first + static_cast<std::size_t>(c)];
            decoded[first + static_cast<std::size_t>(c)] = static_cast<std::int16_t>(ch.predicted);
            PutSigned(data, ch.predicted, 2);
            data.push_back(static_cast<std::uint8_t>(ch.index));
            data.push_back(0);
        }
        for (int group = 0; group < (framesPerBlock - 1) / 8; ++group) {
            for (int c = 0; c < channels; ++c) {
                for (int pair = 0; pair < 4; ++pair) {
                    std::uint8_t byte = 0;
                    for (int half = 0; half < 2; ++half) {
                        // The 1 skips the header's frame: group 2, pair 1, half 1 is frame 1 + 16
                        // + 2 + 1 = 20.
                        const std::size_t frame = 1 + static_cast<std::size_t>(group * 8 + pair * 2 + half);
                        const std::size_t at =
                            first + frame * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c);
                        ImaChannel& ch = state[static_cast<std::size_t>(c)];
                        byte |= static_cast<std::uint8_t>(ch.Encode(signal[at]) << (4 * half));
                        decoded[at] = static_cast<std::int16_t>(ch.predicted);
                    }
                    data.push_back(byte);
                }
            }
        }
    }
    f.expected = FullScale(decoded);
    f.file = AdpcmFile(wave::kImaAdpcm, channels, rate, blockAlign, framesPerBlock, blocks, data);
    return f;
}

FormatFixture MsAdpcmFixture(int channels, int rate)
{
    // Each block: per channel the predictor, then per channel the delta, the
    // second sample and the first sample, then codes high nibble first,
    // channels interleaved. Blocks take the seven predictors in turn.
    const int blockAlign = 256 * channels;
    // Per channel, 256 bytes less a 7-byte header leave 498 codes; with the header's two samples
    // that is 500 frames.
    const int framesPerBlock = (blockAlign - 7 * channels) * 8 / (4 * channels) + 2;
    const int blocks = std::max(1, Frames(rate) / framesPerBlock);
    const auto signal = To16(Signal(channels, blocks * framesPerBlock, rate));
    const auto ch = static_cast<std::size_t>(channels);

    FormatFixture f;
    f.channels = channels;
    std::vector<MsChannel> state(ch);
    std::vector<std::int16_t> decoded(signal.size());
    wave::Bytes data;
    for (int block = 0; block < blocks; ++block) {
        const std::size_t first = static_cast<std::size_t>(block * framesPerBlock) * ch;
        for (auto& s : state) {
            // Both values stand in the block's header, so each block can be decoded without the
            // one before.
            s.predictor = block % 7;
            s.delta = 16;
        }
        for (std::size_t c = 0; c < ch; ++c)
            data.push_back(static_cast<std::uint8_t>(state[c].predictor));
        for (std::size_t c = 0; c < ch; ++c)
            PutSigned(data, state[c].delta, 2);
        for (std::size_t c = 0; c < ch; ++c) {
            state[c].sample1 = signal[first + ch + c]; // the block's second frame
            PutSigned(data, state[c].sample1, 2);
        }
        for (std::size_t c = 0; c < ch; ++c) {
            state[c].sample2 = signal[first + c]; // its first frame
            PutSigned(data, state[c].sample2, 2);
        }
        // The header stores these two frames uncompressed, so they are expected without loss.
        for (std::size_t i = 0; i < 2 * ch; ++i)
            decoded[first + i] = signal[first + i];
        std::uint8_t byte = 0;
        for (std::size_t i = 2 * ch; i < static_cast<std::size_t>(framesPerBlock) * ch; ++i) {
            // i counts samples, not frames, so the remainder picks the channel.
            MsChannel& s = state[i % ch];
            const std::uint8_t code = s.Encode(signal[first + i]);
            decoded[first + i] = static_cast<std::int16_t>(s.sample1);
            // i starts at the even 2 * ch, so even samples take the high nibble. In stereo a byte
            // holds both channels of one frame, in mono two frames. The number of codes is even,
            // so no half-filled byte is left at the end of a block.
            if (i % 2 == 0) {
                byte = static_cast<std::uint8_t>(code << 4);
            } else {
                data.push_back(static_cast<std::uint8_t>(byte | code));
            }
        }
    }
    f.expected = FullScale(decoded);
    wave::Bytes coefficients;
    // The count must match the seven pairs written after it, which come from the table the encoder
    // predicts with.
    wave::PutLittleEndian(coefficients, 7, 2);
    for (const auto& pair : kMsCoefficients) {
        PutSigned(coefficients, pair[0], 2);
        PutSigned(coefficients, pair[1], 2);
    }
    f.file = AdpcmFile(wave::kMsAdpcm, channels, rate, blockAlign, framesPerBlock, blocks, data, coefficients);
    return f;
}

FormatFixture Gsm610Fixture(int rate)
{
    wave::Format format = PlainFormat(wave::kGsm610, 0, 1, rate);
    format.blockAlign = 65;
    // A block of 65 bytes holds 320 frames, so 8000 Hz needs 1625 bytes per second.
    format.bytesPerSecond = static_cast<std::uint32_t>(rate * 65 / 320);
    wave::PutLittleEndian(format.extra, 320, 2);
    FormatFixture f;
    // Ten blocks of 320 frames make the 3200 frames given here.
    f.file = wave::MakeWaveFile(format, wave::Bytes(65 * 10, 0x55), 3200);
    return f;
}

} // namespace nimbrel::sound_test
