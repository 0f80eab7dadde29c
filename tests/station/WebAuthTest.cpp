// The ward's page keeps its door: the users file with salted PBKDF2 digests,
// the check of a password, the limit on failed logins, the session's cookie
// and its lapse, all on virtual time.
#include "station/web/LoginLimiter.h"
#include "station/web/PasswordFile.h"
#include "station/web/WebSessions.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace nimbrel::station::web;

namespace {
// Cheap enough for a test; the file's count is what is checked, not the default's.
constexpr int kFewIterations = 1000;
} // namespace

// Qt Test runs each slot as a test of its own, and a slot whose name ends in _data fills the table
// for its namesake, which then runs once for each row. No state is kept in the class: each test
// builds its own folder, limiter or sessions, so the tests can run in any order.
class WebAuthTest : public QObject {
    Q_OBJECT
private slots:
    void passwordFileKeepsOnlySaltedDigests();
    void passwordFileReplacesOneUserAndKeepsTheOthers();
    void passwordFileRefusesWhatItCannotRead_data();
    void passwordFileRefusesWhatItCannotRead();
    void setPasswordRefusesBadNamesAndUnreadableFiles();
    void limiterRefusesAfterFailures_data();
    void limiterRefusesAfterFailures();
    void limiterForgetsTheOldestWhenFull();
    void sessionCookieIsHttpOnlySecureStrict();
    void sessionTokenIsFoundAmongCookies_data();
    void sessionTokenIsFoundAmongCookies();
    void sessionsLapseAndClose();
};

void WebAuthTest::passwordFileKeepsOnlySaltedDigests()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("users"));
    // SetPassword answers with the text of an error, so an empty string means the user was
    // written.
    QCOMPARE(SetPassword(path, QStringLiteral("nurse1"), QStringLiteral("same secret"), kFewIterations), QString());
    QCOMPARE(SetPassword(path, QStringLiteral("nurse2"), QStringLiteral("same secret"), kFewIterations), QString());

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(!text.contains("same secret"));
    // Only the read and write bits of group and others are masked out and must all be clear; the
    // owner's bits are left out of the comparison.
    QCOMPARE(file.permissions() &
                 (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
             QFileDevice::Permissions());

    const PasswordEntries users = ReadPasswordFile(path);
    QCOMPARE(users.size(), std::size_t{2});
    // Both references point into `users`, so the map must outlive them. The size check above comes
    // first, because at() throws for a missing name.
    const PasswordEntry& one = users.at(QStringLiteral("nurse1"));
    const PasswordEntry& two = users.at(QStringLiteral("nurse2"));
    QCOMPARE(one.iterations, kFewIterations);
    // The same password twice: two salts, two digests.
    QVERIFY(one.salt != two.salt);
    QVERIFY(one.hash != two.hash);
    QVERIFY(VerifyPassword(one, QStringLiteral("same secret")));
    // Only the case of the last letter differs, so a check that ignores case would be caught here.
    QVERIFY(!VerifyPassword(one, QStringLiteral("same secreT")));
    QVERIFY(!VerifyPassword(one, QString()));
    // The digest is of the salt it is kept with.
    PasswordEntry otherSalt = one;
    // The digest stays that of nurse1 and only the salt changes, so a check that left the stored
    // salt out of its sum would still accept the password and fail the test.
    otherSalt.salt = two.salt;
    QVERIFY(!VerifyPassword(otherSalt, QStringLiteral("same secret")));
}

void WebAuthTest::passwordFileReplacesOneUserAndKeepsTheOthers()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("users"));
    QCOMPARE(SetPassword(path, QStringLiteral("a"), QStringLiteral("first"), kFewIterations), QString());
    QCOMPARE(SetPassword(path, QStringLiteral("b"), QStringLiteral("bee"), kFewIterations), QString());
    // The second call for "a" must take the place of the first: two entries are expected below,
    // not three.
    QCOMPARE(SetPassword(path, QStringLiteral("a"), QStringLiteral("second"), kFewIterations), QString());
    const PasswordEntries users = ReadPasswordFile(path);
    QCOMPARE(users.size(), std::size_t{2});
    QVERIFY(VerifyPassword(users.at(QStringLiteral("a")), QStringLiteral("second")));
    // Checking the new password alone would not show that the old one has stopped working.
    QVERIFY(!VerifyPassword(users.at(QStringLiteral("a")), QStringLiteral("first")));
    QVERIFY(VerifyPassword(users.at(QStringLiteral("b")), QStringLiteral("bee")));
}

void WebAuthTest::passwordFileRefusesWhatItCannotRead_data()
{
    QTest::addColumn<QByteArray>("line");
    // Salt and digest have the full length here, so a row that uses them is refused for the one
    // field its name speaks of and not for these.
    const QByteArray salt = QByteArray(kSaltBytes, 's').toBase64();
    const QByteArray hash = QByteArray(kHashBytes, 'h').toBase64();
    QTest::newRow("another scheme") << "n:sha256:1000:" + salt + ":" + hash;
    // The count of 10 is a well-formed number and is refused for its size alone; 1000, which the
    // other rows carry, is accepted when the tests write their own users.
    QTest::newRow("a count too low to be slow") << "n:pbkdf2-sha256:10:" + salt + ":" + hash;
    QTest::newRow("no count") << "n:pbkdf2-sha256:x:" + salt + ":" + hash;
    QTest::newRow("short salt") << "n:pbkdf2-sha256:1000:" + QByteArray("c2FsdA==") + ":" + hash;
    QTest::newRow("short digest") << "n:pbkdf2-sha256:1000:" + salt + ":aGFzaA==";
    QTest::newRow("not base64") << "n:pbkdf2-sha256:1000:" + salt + ":***";
    QTest::newRow("a plain password") << QByteArray("n:secret");
    // The rest of this line is well formed; the space in the name is what must be refused.
    QTest::newRow("a bad name") << "n m:pbkdf2-sha256:1000:" + salt + ":" + hash;
}

void WebAuthTest::passwordFileRefusesWhatItCannotRead()
{
    QFETCH(QByteArray, line);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("users"));
    QCOMPARE(SetPassword(path, QStringLiteral("good"), QStringLiteral("pw"), kFewIterations), QString());
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    file.write(line + '\n');
    // Closing flushes the buffered line to disk; without it the reader, which opens the file by
    // its path, could miss the line.
    file.close();

    QString error;
    // One bad line must not cost the others: the reader reports the error and still returns the
    // user it could read.
    const PasswordEntries users = ReadPasswordFile(path, &error);
    QVERIFY2(error.contains(QStringLiteral(":2:")), qPrintable(error));
    QCOMPARE(users.size(), std::size_t{1});
    QVERIFY(users.contains(QStringLiteral("good")));
    // Rewriting the file would lose the line it could not read.
    QVERIFY(!SetPassword(path, QStringLiteral("other"), QStringLiteral("pw"), kFewIterations).isEmpty());
}

void WebAuthTest::setPasswordRefusesBadNamesAndUnreadableFiles()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("users"));
    // An empty name, one with the colon that separates the fields of a line, one with a space, and
    // one of 65 characters.
    for (const QString& name : {QString(), QStringLiteral("a:b"), QStringLiteral("a b"), QString(65, u'x')})
        QVERIFY2(!SetPassword(path, name, QStringLiteral("pw"), kFewIterations).isEmpty(), qPrintable(name));
    QVERIFY(!SetPassword(path, QStringLiteral("n"), QString(), kFewIterations).isEmpty());
    // None of the refused calls above may leave a file behind, not even an empty one.
    QVERIFY(!QFile::exists(path));
    // Name and password are fine here, so the error can only come from the missing folder, which
    // must be reported and not passed over.
    QVERIFY(!SetPassword(dir.filePath(QStringLiteral("no/such/folder/users")), QStringLiteral("n"),
                         QStringLiteral("pw"), kFewIterations)
                 .isEmpty());
}

void WebAuthTest::limiterRefusesAfterFailures_data()
{
    // Failures as (ms, address, user); then whether the next login from
    // `address` as `user` at `at` is let through.
    QTest::addColumn<QStringList>("failures");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("at");
    QTest::addColumn<bool>("allowed");
    // The first list repeats the address and changes the user, the second does the reverse, so in
    // each only one of the two counts reaches five.
    const QStringList fiveFromOne{"0 a u1", "1 a u2", "2 a u3", "3 a u4", "4 a u5"};
    const QStringList fiveForOne{"0 a1 u", "1 a2 u", "2 a3 u", "3 a4 u", "4 a5 u"};
    // User u9 has no failures in any of these rows, so the answer depends on the address alone.
    QTest::newRow("four failures: let through") << fiveFromOne.mid(0, 4) << "a"
                                                << "u9" << 10 << true;
    QTest::newRow("five from one address") << fiveFromOne << "a"
                                           << "u9" << 10 << false;
    QTest::newRow("five from one address, another address") << fiveFromOne << "b"
                                                            << "u9" << 10 << true;
    // Address b has no failures of its own: the five against user u are enough to refuse it.
    QTest::newRow("five for one user, from five addresses") << fiveForOne << "b"
                                                            << "u" << 10 << false;
    QTest::newRow("five for one user, another user") << fiveForOne << "b"
                                                     << "v" << 10 << true;
    // The failures came at 0, 1, 2, 3 and 4 ms. At 59999 the first is 59999 ms old and still
    // counts, which makes five.
    QTest::newRow("just before the first is a minute old") << fiveFromOne << "a"
                                                           << "u9" << 59999 << false;
    // At 60000 the failure from 0 ms is exactly a minute old and drops out. The four left, from 1
    // to 4 ms, are below the limit.
    QTest::newRow("once the first is a minute old") << fiveFromOne << "a"
                                                    << "u9" << 60000 << true;
}

void WebAuthTest::limiterRefusesAfterFailures()
{
    QFETCH(QStringList, failures);
    QFETCH(QString, address);
    QFETCH(QString, user);
    QFETCH(int, at);
    QFETCH(bool, allowed);
    LoginLimiter limiter;
    for (const QString& f : failures) {
        const QStringList p = f.split(u' ');
        // Each failure is first let through, as a real login would be. This also shows that the
        // limit is not reached early: before the fifth failure only four are counted. A longer
        // list for the same address or user would stop here.
        QVERIFY(limiter.Allowed(p[1], p[2], p[0].toInt()));
        limiter.Failed(p[1], p[2], p[0].toInt());
    }
    QCOMPARE(limiter.Allowed(address, user, at), allowed);
}

void WebAuthTest::limiterForgetsTheOldestWhenFull()
{
    LoginLimiter limiter;
    // Just enough failures to close the address, all of them recent at 2000. User m is new, so the
    // refusal there is owed to the address.
    for (int i = 0; i < kMostFailures; ++i)
        limiter.Failed(QStringLiteral("flood"), QStringLiteral("n"), 1000 + i);
    QVERIFY(!limiter.Allowed(QStringLiteral("flood"), QStringLiteral("m"), 2000));
    // Made-up names from made-up addresses: memory stays bounded, the latest are kept.
    for (std::size_t i = 0; i < kMostRemembered; ++i)
        limiter.Failed(QStringLiteral("x%1").arg(i), QStringLiteral("y%1").arg(i), 5000);
    // The flood's failures are about 5 s old and far from a minute, so age cannot explain that the
    // address is let in again: the newer entries have pushed it out.
    QVERIFY(limiter.Allowed(QStringLiteral("flood"), QStringLiteral("m"), 6000));
    // The loop starts at 1 because x0 already has one failure from the round above. Only if that
    // one is still remembered do these bring it to kMostFailures, so the refusal below proves that
    // it was kept.
    for (int i = 1; i < kMostFailures; ++i)
        limiter.Failed(QStringLiteral("x0"), QStringLiteral("z"), 6000);
    QVERIFY(!limiter.Allowed(QStringLiteral("x0"), QStringLiteral("w"), 6001));
}

void WebAuthTest::sessionCookieIsHttpOnlySecureStrict()
{
    const QByteArray cookie = SessionCookieHeader("TOKEN");
    QVERIFY(cookie.startsWith("nimbrel_session=TOKEN;"));
    // The header is split and trimmed so that each attribute is compared whole and in any order; a
    // search in the text would also take "Path=/x" for "Path=/".
    QByteArrayList attributes;
    for (const QByteArray& a : cookie.split(';'))
        attributes << a.trimmed();
    for (const char* wanted : {"HttpOnly", "Secure", "SameSite=Strict", "Path=/"})
        QVERIFY2(attributes.contains(wanted), wanted);
    // Max-Age counts in seconds while the idle limit is in ms, hence the division. The cookie and
    // the session are thus given the same span.
    QVERIFY(attributes.contains("Max-Age=" + QByteArray::number(kSessionIdleMs / 1000)));
    // Taken back at logout.
    const QByteArray gone = SessionCookieHeader({});
    QVERIFY(gone.startsWith("nimbrel_session=;"));
    // A Max-Age of 0 tells the browser to drop the cookie at once.
    QVERIFY(gone.contains("; Max-Age=0;"));
    QVERIFY(gone.contains("; HttpOnly") && gone.contains("; Secure") && gone.contains("; SameSite=Strict"));
}

void WebAuthTest::sessionTokenIsFoundAmongCookies_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QByteArray>("token");
    QTest::newRow("alone") << QByteArray("nimbrel_session=abc") << QByteArray("abc");
    QTest::newRow("among others") << QByteArray("a=1; nimbrel_session=abc; b=2") << QByteArray("abc");
    // The wanted name and value are in this header as part of a longer name, so a plain search for
    // the text would wrongly find a token. An empty token stands for none found.
    QTest::newRow("a look-alike name") << QByteArray("xnimbrel_session=abc") << QByteArray();
    QTest::newRow("none") << QByteArray() << QByteArray();
}

void WebAuthTest::sessionTokenIsFoundAmongCookies()
{
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, token);
    QCOMPARE(SessionToken(header), token);
}

void WebAuthTest::sessionsLapseAndClose()
{
    WebSessions sessions;
    const QByteArray a = sessions.Open(QStringLiteral("nurse1"), 0);
    const QByteArray b = sessions.Open(QStringLiteral("nurse2"), 0);
    QVERIFY(a != b);
    // In Base64, 32 bytes take 43 characters without padding, and in hex 64, so 40 is a floor that
    // does not depend on the encoding.
    QVERIFY(a.size() >= 40); // 32 random bytes
    QCOMPARE(sessions.User(a, 1000), std::optional<QString>(QStringLiteral("nurse1")));
    // A token nobody was given and an empty one, as from a request without the cookie, both name
    // no user.
    QCOMPARE(sessions.User("made-up", 1000), std::nullopt);
    QCOMPARE(sessions.User({}, 1000), std::nullopt);
    // Used, a session lives on; idle for a shift, it lapses.
    QVERIFY(sessions.User(a, kSessionIdleMs - 1).has_value());
    // The use at kSessionIdleMs - 1 started the idle time anew. This one comes another
    // kSessionIdleMs - 1 later, 1 ms inside the limit, though the session is by now almost two
    // limits old.
    QVERIFY(sessions.User(a, 2 * kSessionIdleMs - 2).has_value());
    // Session b has not been used since it was opened at 0, so it is idle for exactly the limit,
    // and that already counts as lapsed.
    QCOMPARE(sessions.User(b, kSessionIdleMs), std::nullopt);
    sessions.Close(a);
    // Only 1 ms has passed since the last use of a, so it is the close and not the idle limit that
    // ends it.
    QCOMPARE(sessions.User(a, 2 * kSessionIdleMs - 1), std::nullopt);
}

// The guiless main sets up a core application only, so the test needs no display.
QTEST_GUILESS_MAIN(WebAuthTest)
#include "WebAuthTest.moc"
