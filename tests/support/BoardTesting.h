#pragma once
// Small pieces the board's tests and its benchmark share.
#include "backends/board/sim/SimulatedBoard.h"
#include "monitor/nimbrelView.h"
#include "support/VirtualTime.h"

#include <cstdint>

namespace nimbrel::testing {

// Every input changes at every millisecond. Input 0 swings below and above
// 500, so a panel watching it with an alarm level of 500 crosses the level
// each time, and no value of it comes again within 600 ms; the others sweep
// their whole scale.
class SweepGenerator final : public InputGenerator {
public:
    int ValueAt(int index, std::int64_t ms, int) const override
    {
        if (index == 0)
            return static_cast<int>((ms % 2 == 0 ? 100 : 600) + (ms / 2) % 300);
        return static_cast<int>((ms * 7 + index * 125) % (kBoardMaxValue + 1));
    }
};

// Moves the panel's virtual time and the board's manual clock on together,
// `stepMs` at a time, handing the board's events to the panel after each step.
inline void RunTogether(VirtualClock& clock, SimulatedBoard& board, CnimbrelView& panel, std::int64_t untilMs,
                        std::int64_t stepMs)
{
    while (clock.NowMs() < untilMs) {
        clock.Advance(std::min(stepMs, untilMs - clock.NowMs()));
        board.AdvanceTo(clock.NowMs());
        panel.DeliverBoardEvents();
    }
}

} // namespace nimbrel::testing
