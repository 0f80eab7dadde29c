/*
 * Keeps the times of recent failed logins in two maps, one by address and one by user, oldest
 * first under each key. A caller asks Allowed before checking a password and calls Failed only
 * after a wrong one.
 */
#include "station/web/LoginLimiter.h"

#include <algorithm>

namespace nimbrel::station::web {

bool LoginLimiter::Under(Failures& failures, const QString& key, std::int64_t nowMs)
{
    const auto it = failures.find(key);
    if (it == failures.end())
        return true;
    std::deque<std::int64_t>& times = it->second;
    // With kWindowMs at 60000, a failure at 0 still counts at 59999 and is gone at 60000.
    while (!times.empty() && nowMs - times.front() >= kWindowMs)
        times.pop_front();
    if (times.empty()) {
        // An emptied key is erased, since Add calls back() on each key's times.
        failures.erase(it);
        return true;
    }
    return times.size() < static_cast<std::size_t>(kMostFailures);
}

void LoginLimiter::Add(Failures& failures, const QString& key, std::int64_t nowMs)
{
    if (failures.size() >= kMostRemembered && !failures.contains(key)) {
        // The key whose last failure is oldest goes first.
        const auto oldest = std::min_element(failures.begin(), failures.end(), [](const auto& a, const auto& b) {
            return a.second.back() < b.second.back();
        });
        failures.erase(oldest);
    }
    failures[key].push_back(nowMs);
}

bool LoginLimiter::Allowed(const QString& address, const QString& user, std::int64_t nowMs)
{
    // Asked separately, so both maps are pruned even when the address is refused.
    const bool byAddress = Under(m_byAddress, address, nowMs);
    const bool byUser = Under(m_byUser, user, nowMs);
    return byAddress && byUser;
}

void LoginLimiter::Failed(const QString& address, const QString& user, std::int64_t nowMs)
{
    Add(m_byAddress, address, nowMs);
    Add(m_byUser, user, nowMs);
}

} // namespace nimbrel::station::web
