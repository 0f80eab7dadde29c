#pragma once
// The trace the simulated board replays. One step a line, times in
// milliseconds from the board's open, in order:
//
//   MS sensor I V    input I (0 to 7) reads V (0 to 1000)
//   MS attach        the board attaches
//   MS detach        the board detaches
//
// `#` starts a comment; blank lines are skipped. A line that is none of these
// is an error that names the file and the line.
//
// A trace file is read as it plays, so an hour at 1 kHz starts at once and
// costs a buffer, not the file. Only a regular file of at most
// kMostTraceBytes is read: a pipe, a device or a folder would never end or
// never start. Its first kCheckedAtOpen bytes are checked when it is opened,
// so a file that is not a trace is refused at start; a malformed line found
// later stops the replay there (the inputs keep their last values, as at the
// end of a trace) and is reported once, through `onStop`.
#include "backends/board/sim/SimulatedBoard.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace nimbrel {

inline constexpr std::int64_t kMostTraceBytes = std::int64_t{4} << 30; // some ten hours of all eight inputs at 1 kHz
inline constexpr int kCheckedAtOpen = 1 << 20;
inline constexpr int kMostTraceLineBytes = 4096;

struct BoardTrace {
    std::vector<BoardTraceStep> steps;
    QString error; // empty when the trace was read whole
};

// The whole of a trace held in memory (the runner's and the tests' traces).
BoardTrace ParseBoardTrace(const QString& text, const QString& fileName);

// Opens `fileName` for the board to replay, or says in `error` why it cannot.
// `onStop` hears of a malformed line found during the replay, on the board's thread.
std::unique_ptr<BoardTraceSource> OpenBoardTrace(const QString& fileName, QString& error,
                                                 std::function<void(const QString&)> onStop = {});

// The whole of a trace file, read at once through the same reader.
BoardTrace ReadBoardTrace(const QString& fileName);

} // namespace nimbrel
