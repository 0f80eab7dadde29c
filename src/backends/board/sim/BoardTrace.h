#pragma once
// The trace the simulated board replays. One step a line, times in
// milliseconds from the board's open, in order:
//
//   MS sensor I V    input I (0 to 7) reads V (0 to 1000)
//   MS attach        the board attaches
//   MS detach        the board detaches
//
// `#` starts a comment; blank lines are skipped. A line that is none of these
// makes the whole trace unusable: the error names the file and the line.
#include "backends/board/sim/SimulatedBoard.h"

#include <QString>

#include <vector>

namespace nimbrel {

struct BoardTrace {
    std::vector<BoardTraceStep> steps;
    QString error; // empty when the trace was read whole
};

BoardTrace ParseBoardTrace(const QString& text, const QString& fileName);
BoardTrace ReadBoardTrace(const QString& fileName);

} // namespace nimbrel
