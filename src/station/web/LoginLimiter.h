#pragma once
// Logins are rate-limited, so that a password cannot be guessed at the speed
// of the network: after kMostFailures failed logins within kWindowMs, from one
// address or for one user, that address or that user is refused until the
// oldest of them is kWindowMs old. A refused attempt is not even checked
// (a check costs the station a slow hash). Time is the caller's, in ms.
#include <QString>

#include <cstdint>
#include <deque>
#include <map>

namespace nimbrel::station::web {

inline constexpr int kMostFailures = 5;
inline constexpr std::int64_t kWindowMs = 60 * 1000;
// Beyond this many addresses and users remembered, the oldest are let go,
// so a flood of made-up names cannot fill the station's memory.
inline constexpr std::size_t kMostRemembered = 10000;

class LoginLimiter {
public:
    bool Allowed(const QString& address, const QString& user, std::int64_t nowMs);
    void Failed(const QString& address, const QString& user, std::int64_t nowMs);

private:
    using Failures = std::map<QString, std::deque<std::int64_t>>;
    static bool Under(Failures& failures, const QString& key, std::int64_t nowMs);
    static void Add(Failures& failures, const QString& key, std::int64_t nowMs);

    Failures m_byAddress;
    Failures m_byUser;
};

} // namespace nimbrel::station::web
