/*
 * Holds login sessions in a map from random token to user and last-seen time, and carries a token
 * out in a Set-Cookie value and back from a Cookie header. Expiry has no timer: a lapsed session
 * goes when its own token is looked up or when the next login sweeps the map.
 */
#include "station/web/WebSessions.h"

#include <QByteArrayList>
#include <QRandomGenerator>

namespace nimbrel::station::web {

namespace {
constexpr int kTokenBytes = 32;
} // namespace

QByteArray WebSessions::Open(const QString& user, std::int64_t nowMs)
{
    // Sweeps out sessions whose tokens never come back; User removes just the one it is asked
    // about.
    std::erase_if(m_sessions, [nowMs](const auto& s) { return nowMs - s.second.lastSeenMs >= kSessionIdleMs; });
    QByteArray random(kTokenBytes, '\0');
    QRandomGenerator::system()->generate(random.begin(), random.end());
    QByteArray token = random.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    m_sessions[token] = {user, nowMs};
    return token;
}

std::optional<QString> WebSessions::User(const QByteArray& token, std::int64_t nowMs)
{
    const auto it = m_sessions.find(token);
    if (it == m_sessions.end())
        return std::nullopt;
    if (nowMs - it->second.lastSeenMs >= kSessionIdleMs) {
        m_sessions.erase(it);
        return std::nullopt;
    }
    it->second.lastSeenMs = nowMs;
    return it->second.user;
}

void WebSessions::Close(const QByteArray& token) { m_sessions.erase(token); }

QByteArray SessionCookieHeader(const QByteArray& token)
{
    // An empty token gives Max-Age=0, which makes the browser delete the cookie; otherwise the age
    // is 43200 seconds.
    const QByteArray age = token.isEmpty() ? QByteArrayLiteral("0") : QByteArray::number(kSessionIdleMs / 1000);
    return kSessionCookie + '=' + token + "; Path=/; Max-Age=" + age + "; Secure; HttpOnly; SameSite=Strict";
}

QByteArray SessionToken(const QByteArray& cookieHeader)
{
    for (const QByteArray& part : cookieHeader.split(';')) {
        const QByteArray pair = part.trimmed();
        // The '=' is part of the prefix, so a longer cookie name with the same beginning does not
        // match.
        if (pair.startsWith(kSessionCookie + '='))
            return pair.mid(kSessionCookie.size() + 1);
    }
    return {};
}

} // namespace nimbrel::station::web
