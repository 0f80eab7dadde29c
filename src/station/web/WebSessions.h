#pragma once
// The nurses' sessions: a random token per login, carried by a cookie the
// page's scripts cannot read (HttpOnly), sent only over TLS (Secure) and
// never with a request another site started (SameSite=Strict). A session
// ends at logout, or after kSessionIdleMs without a request of its own. Time
// is the caller's, in ms.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>

namespace nimbrel::station::web {

inline constexpr std::int64_t kSessionIdleMs = 12LL * 60 * 60 * 1000; // a shift
inline const QByteArray kSessionCookie = QByteArrayLiteral("nimbrel_session");

class WebSessions {
public:
    // A new session for the user; its token.
    QByteArray Open(const QString& user, std::int64_t nowMs);
    // The user of the token's session, which is then kept alive; nothing when
    // there is no such session or it has lapsed.
    std::optional<QString> User(const QByteArray& token, std::int64_t nowMs);
    void Close(const QByteArray& token);

private:
    struct Session {
        QString user;
        std::int64_t lastSeenMs = 0;
    };
    std::map<QByteArray, Session> m_sessions;
};

// The Set-Cookie value that gives the browser the token, or (empty) takes it back.
QByteArray SessionCookieHeader(const QByteArray& token);
// The session's token in a Cookie header ("a=1; nimbrel_session=...; b=2").
QByteArray SessionToken(const QByteArray& cookieHeader);

} // namespace nimbrel::station::web
