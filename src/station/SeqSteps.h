#pragma once
// The numbers (`seq`) of one kind of a bed's messages within a run, judged by
// their steps rather than their size: a number seen among the last few is a
// repeat (a resend after a reconnect) and is dropped; any other is taken, and
// a step forward of more than one tells how many were never delivered. A
// number far off, forward or back, is taken like any other, so one wild
// number cannot block the messages that follow it.
#include <array>
#include <cstddef>
#include <cstdint>

namespace nimbrel::station {

class SeqSteps {
public:
    struct Step {
        bool repeat = false;
        std::int64_t skipped = 0; // numbers stepped over, never delivered
    };

    // counted: whether the run was watched from its start, so that the
    // first number tells how many came before it.
    explicit SeqSteps(bool counted = false) : m_counted(counted) {}

    Step Take(std::int64_t seq);
    std::int64_t Last() const { return m_last; }

    // Resends after a reconnect are of the messages in flight; the broker
    // keeps at most 20 of a client's in flight by default.
    static constexpr std::size_t kRecent = 64;

private:
    bool Recent(std::int64_t seq) const;

    std::array<std::int64_t, kRecent> m_recent{};
    std::size_t m_count = 0; // of m_recent in use
    std::size_t m_next = 0;  // where the next number goes
    std::int64_t m_last = 0;
    bool m_counted = false;
};

} // namespace nimbrel::station
