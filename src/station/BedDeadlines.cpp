/*
 * Mirrors each deadline in two indexes, by key and by due time, that must change together.
 */
#include "station/BedDeadlines.h"

namespace nimbrel::station {

void BedDeadlines::Set(Key key, std::int64_t dueMs)
{
    // Without this, emplace would leave an existing key's old time in m_due and add a second entry
    // to m_byDue.
    Cancel(key);
    m_due.emplace(key, dueMs);
    m_byDue.emplace(dueMs, key);
}

void BedDeadlines::Cancel(Key key)
{
    const auto it = m_due.find(key);
    if (it == m_due.end())
        return;
    m_byDue.erase({it->second, key});
    m_due.erase(it);
}

std::optional<std::int64_t> BedDeadlines::Next() const
{
    if (m_byDue.empty())
        return std::nullopt;
    return m_byDue.begin()->first;
}

std::optional<BedDeadlines::Key> BedDeadlines::TakeDue(std::int64_t nowMs)
{
    if (m_byDue.empty() || m_byDue.begin()->first > nowMs)
        return std::nullopt;
    const Key key = m_byDue.begin()->second;
    m_byDue.erase(m_byDue.begin());
    m_due.erase(key);
    return key;
}

} // namespace nimbrel::station
