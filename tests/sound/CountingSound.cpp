/*
 * Makes the counting sound, writes files for the tests and turns a played stream back into runs.
 * CountingSound stores frame + 1 and Runs takes the 1 off again, so the two must change together.
 */
#include "CountingSound.h"

#include <QFile>

namespace nimbrel::sound_test {

wave::Bytes CountingSound(int ms)
{
    wave::Bytes data;
    for (std::int32_t frame = 0; frame < FramesIn(ms); ++frame)
        wave::PutLittleEndian(data, static_cast<std::uint32_t>(frame + 1), 4);
    wave::Format format;
    format.rate = kCountingRate;
    format.bitsPerSample = 32;
    return wave::MakeWaveFile(format, data);
}

void WriteFile(const QString& path, const wave::Bytes& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

std::vector<Run> Runs(const std::vector<std::int32_t>& played)
{
    std::vector<Run> runs;
    for (std::size_t i = 0; i < played.size(); ++i) {
        const std::int32_t frame = played[i] - 1;
        if (played[i] == 0)
            continue;
        // A run grows only if both the stream position and the frame follow on. 0 1 2 3 0 2 3
        // gives {1, 0, 2} and {5, 1, 2}.
        if (!runs.empty() && runs.back().End() == i && runs.back().last + 1 == frame)
            runs.back().last = frame;
        else
            runs.push_back({i, frame, frame});
    }
    return runs;
}

} // namespace nimbrel::sound_test
