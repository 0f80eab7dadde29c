#pragma once
// Test sounds whose samples say where in the file they came from: mono,
// 32-bit, the n-th frame holding n + 1, so that 0 is silence and a played
// stream shows exactly where each play started and stopped.
#include "wave/WaveFile.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nimbrel::sound_test {

inline constexpr int kCountingRate = 16000;

inline constexpr std::int32_t FramesIn(int ms)
{
    return static_cast<std::int32_t>(std::int64_t{ms} * kCountingRate / 1000);
}

wave::Bytes CountingSound(int ms);

void WriteFile(const QString& path, const wave::Bytes& bytes);

// One stretch of the played stream where the sound's frames follow each other.
struct Run {
    std::size_t at;     // where in the stream it begins
    std::int32_t first; // the frame of the sound it begins with (0 is the first)
    std::int32_t last;  // the frame it ends with
    std::size_t End() const { return at + static_cast<std::size_t>(last - first) + 1; }
};

// The runs of a stream of counting samples; silence separates runs, and so
// does any jump to another place in the sound.
std::vector<Run> Runs(const std::vector<std::int32_t>& played);

} // namespace nimbrel::sound_test
