#pragma once
// The two generators of the virtual board, each driving one input from the
// value set by hand: drops passing a drip sensor, and a fluid surface falling
// as the bag empties.
#include "backends/board/sim/SimulatedBoard.h"

namespace nimbrel {

// Every 60000 / perMinute ms the input dips by `depth` for `widthMs`, the first
// dip at the start. A negative depth makes the dips rises.
class DropGenerator final : public InputGenerator {
public:
    DropGenerator(int input, int perMinute, int depth, int widthMs);
    int ValueAt(int index, std::int64_t ms, int manual) const override;

private:
    int m_input;
    double m_periodMs; // 0: no drops
    int m_depth;
    int m_widthMs;
};

// The input goes in a straight line from the value set by hand to `emptyValue`
// over `emptyAfterMs`, and stays there.
class SurfaceFallGenerator final : public InputGenerator {
public:
    SurfaceFallGenerator(int input, std::int64_t emptyAfterMs, int emptyValue);
    int ValueAt(int index, std::int64_t ms, int manual) const override;

private:
    int m_input;
    std::int64_t m_emptyAfterMs;
    int m_emptyValue;
};

} // namespace nimbrel
