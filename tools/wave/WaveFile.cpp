/*
 * Builds and parses RIFF WAVE files wholly in memory. Writing works from the inside out: the
 * format, optional fact and data chunks are gathered in one body, which is then wrapped as the
 * outer RIFF chunk, so every length is known before its header is written. Reading walks the
 * chunks in one pass and copies out format and data.
 */
#include "wave/WaveFile.h"

#include <cstring>

namespace nimbrel::wave {

void PutLittleEndian(Bytes& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

namespace {

// A byte at a time: GCC 12 takes the ranged insert of a growing vector for an
// overflow when the string calls are fortified, and says so as an error.
void PutTag(Bytes& out, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(tag[i]));
}

void PutChunk(Bytes& out, const char* tag, const Bytes& body)
{
    PutTag(out, tag);
    // The length leaves out the pad byte: a 3-byte body is written with size 3 but takes 12 bytes
    // with its header.
    PutLittleEndian(out, static_cast<std::uint32_t>(body.size()), 4);
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() % 2 != 0)
        out.push_back(0); // chunks start on even offsets
}

// Does no bounds check; the caller must know that `bytes` bytes exist from `at` on.
std::uint32_t GetLittleEndian(const Bytes& in, std::size_t at, int bytes)
{
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= std::uint32_t{in[at + i]} << (8 * i);
    return value;
}

} // namespace

Bytes MakeWaveFile(const Format& format, const Bytes& data, std::optional<std::uint32_t> factFrames)
{
    // Mono 16-bit gives a block of 2 bytes, and at 44100 Hz 88200 bytes per second; non-zero
    // fields are written as given.
    const std::uint16_t blockAlign = format.blockAlign != 0
                                         ? format.blockAlign
                                         : static_cast<std::uint16_t>(format.channels * format.bitsPerSample / 8);
    const std::uint32_t bytesPerSecond = format.bytesPerSecond != 0 ? format.bytesPerSecond : format.rate * blockAlign;

    Bytes fmt;
    PutLittleEndian(fmt, format.tag, 2);
    PutLittleEndian(fmt, format.channels, 2);
    PutLittleEndian(fmt, format.rate, 4);
    PutLittleEndian(fmt, bytesPerSecond, 4);
    PutLittleEndian(fmt, blockAlign, 2);
    PutLittleEndian(fmt, format.bitsPerSample, 2);
    // Plain PCM ends at 16 bytes; other tags get the size field even when it is 0, making 18.
    if (format.tag != kPcm || !format.extra.empty()) {
        PutLittleEndian(fmt, static_cast<std::uint32_t>(format.extra.size()), 2);
        fmt.insert(fmt.end(), format.extra.begin(), format.extra.end());
    }

    Bytes body;
    PutTag(body, "WAVE");
    PutChunk(body, "fmt ", fmt);
    if (factFrames) {
        Bytes fact;
        PutLittleEndian(fact, *factFrames, 4);
        PutChunk(body, "fact", fact);
    }
    PutChunk(body, "data", data);

    Bytes file;
    PutChunk(file, "RIFF", body);
    return file;
}

std::optional<WaveContents> ReadWaveFile(const Bytes& file)
{
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 || std::memcmp(file.data() + 8, "WAVE", 4) != 0)
        return std::nullopt;
    WaveContents contents;
    bool haveFormat = false, haveData = false;
    std::size_t at = 12;
    while (at + 8 <= file.size()) {
        const std::uint32_t size = GetLittleEndian(file, at + 4, 4);
        const std::size_t body = at + 8;
        // `body` is at most the file size here, so the subtraction cannot wrap.
        if (size > file.size() - body)
            return std::nullopt;
        if (std::memcmp(file.data() + at, "fmt ", 4) == 0 && size >= 16) {
            Format& f = contents.format;
            f.tag = static_cast<std::uint16_t>(GetLittleEndian(file, body, 2));
            f.channels = static_cast<std::uint16_t>(GetLittleEndian(file, body + 2, 2));
            f.rate = GetLittleEndian(file, body + 4, 4);
            f.bytesPerSecond = GetLittleEndian(file, body + 8, 4);
            f.blockAlign = static_cast<std::uint16_t>(GetLittleEndian(file, body + 12, 2));
            f.bitsPerSample = static_cast<std::uint16_t>(GetLittleEndian(file, body + 14, 2));
            // A chunk of 16 or 17 bytes has no complete size field, so `extra` is left alone.
            if (size >= 18)
                f.extra.assign(file.begin() + body + 18, file.begin() + body + size);
            haveFormat = true;
        } else if (std::memcmp(file.data() + at, "data", 4) == 0) {
            contents.data.assign(file.begin() + body, file.begin() + body + size);
            haveData = true;
        }
        // Steps over the pad byte too; if a last odd chunk lacks it, `at` lands one past the end
        // and the loop stops.
        at = body + size + size % 2;
    }
    // The two chunks may come in either order, but both must be present.
    if (!haveFormat || !haveData)
        return std::nullopt;
    return contents;
}

} // namespace nimbrel::wave
