#pragma once
// RIFF WAVE files as bytes: written by the alarm sound's generator and by the
// tests' fixtures, read back by the tests that measure what a file holds.
#include <cstdint>
#include <optional>
#include <vector>

namespace nimbrel::wave {

using Bytes = std::vector<std::uint8_t>;

// Format tags of the format chunk.
inline constexpr std::uint16_t kPcm = 0x0001;
inline constexpr std::uint16_t kMsAdpcm = 0x0002;
inline constexpr std::uint16_t kIeeeFloat = 0x0003;
inline constexpr std::uint16_t kALaw = 0x0006;
inline constexpr std::uint16_t kMuLaw = 0x0007;
inline constexpr std::uint16_t kImaAdpcm = 0x0011;
inline constexpr std::uint16_t kGsm610 = 0x0031;
inline constexpr std::uint16_t kMpegLayer3 = 0x0055;
inline constexpr std::uint16_t kExtensible = 0xFFFE;

struct Format {
    std::uint16_t tag = kPcm;
    std::uint16_t channels = 1;
    std::uint32_t rate = 44100;
    std::uint16_t bitsPerSample = 16;
    std::uint16_t blockAlign = 0;     // 0: one frame, channels × bits / 8
    std::uint32_t bytesPerSecond = 0; // 0: rate × block size
    Bytes extra;                      // what follows the size field of an extended format chunk
};

// The format chunk, a fact chunk when `factFrames` is given, then the data chunk.
Bytes MakeWaveFile(const Format& format, const Bytes& data, std::optional<std::uint32_t> factFrames = {});

// Appends `value` as `bytes` little-endian bytes.
void PutLittleEndian(Bytes& out, std::uint32_t value, int bytes);

struct WaveContents {
    Format format;
    Bytes data;
};

// The format and data chunks of a RIFF WAVE file; nothing when `file` is not one.
std::optional<WaveContents> ReadWaveFile(const Bytes& file);

} // namespace nimbrel::wave
