#include "station/SeqSteps.h"

#include <algorithm>

namespace nimbrel::station {

bool SeqSteps::Recent(std::int64_t seq) const
{
    const auto end = m_recent.begin() + static_cast<std::ptrdiff_t>(m_count);
    return std::find(m_recent.begin(), end, seq) != end;
}

SeqSteps::Step SeqSteps::Take(std::int64_t seq)
{
    if (Recent(seq))
        return {true, 0};
    Step step;
    // The first number of a run joined late says nothing of what came before.
    if ((m_count > 0 || m_counted) && seq > m_last + 1)
        step.skipped = seq - m_last - 1;
    m_last = seq;
    m_recent[m_next] = seq;
    m_next = (m_next + 1) % kRecent;
    m_count = std::min(m_count + 1, kRecent);
    return step;
}

} // namespace nimbrel::station
