/*
 * Makes and checks salted PBKDF2 digests and keeps them in a text file, one user to a line.
 * Reading takes only lines that fit the format exactly. Setting a password reads the whole file,
 * replaces one entry and writes every entry back in name order, so only entries survive a rewrite.
 * Checking uses the salt and count stored with the entry, so entries with different counts can
 * stand side by side.
 */
#include "station/web/PasswordFile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStringList>

namespace nimbrel::station::web {

namespace {

const QLatin1String kScheme("pbkdf2-sha256");
constexpr qsizetype kMostNameChars = 64;
// A count below this is a file written by something else, or tampered with.
constexpr int kFewestIterations = 1000;

// Entries already on disk verify only while the hash function and the output length stay as they
// are here.
QByteArray Digest(const QString& password, const QByteArray& salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations,
                                              kHashBytes);
}

bool SameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    // Differences are gathered with OR and judged once at the end, so a mismatch in the first byte
    // costs as many steps as one in the last.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// Must stay in step with ReadPasswordFile. Neither a valid name nor base64 contains ':', so
// splitting the line gives exactly five fields.
QByteArray Line(const QString& name, const PasswordEntry& e)
{
    return name.toUtf8() + ':' + QByteArray(kScheme.data()) + ':' + QByteArray::number(e.iterations) + ':' +
           e.salt.toBase64() + ':' + e.hash.toBase64() + '\n';
}

} // namespace

bool IsValidUserName(const QString& name)
{
    if (name.isEmpty() || name.size() > kMostNameChars)
        return false;
    for (QChar c : name) {
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' ||
                        c == u'_' || c == u'.';
        if (!ok)
            return false;
    }
    return true;
}

PasswordEntries ReadPasswordFile(const QString& path, QString* error)
{
    PasswordEntries entries;
    QFile file(path);
    // A missing file sets no error, which lets SetPassword create the file with its first user.
    if (!file.exists())
        return entries;
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return entries;
    }
    int lineNumber = 0;
    while (!file.atEnd()) {
        ++lineNumber;
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList f = line.split(u':');
        bool countOk = false;
        PasswordEntry e;
        if (f.size() == 5) {
            e.iterations = f[2].toInt(&countOk);
            e.salt = QByteArray::fromBase64(f[3].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            e.hash = QByteArray::fromBase64(f[4].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        }
        // The field count is tested first, because a shorter line has no f[1] to look at. The salt
        // may be longer than kSaltBytes, but the hash must be exactly kHashBytes.
        if (f.size() != 5 || !IsValidUserName(f[0]) || f[1] != kScheme || !countOk ||
            e.iterations < kFewestIterations || e.salt.size() < kSaltBytes || e.hash.size() != kHashBytes) {
            // Each bad line overwrites the message, so the caller hears of the last one.
            if (error)
                *error =
                    QStringLiteral("%1:%2: not NAME:%3:ITERATIONS:SALT:HASH").arg(path).arg(lineNumber).arg(kScheme);
            continue;
        }
        // When a name appears twice, the later line wins.
        entries[f[0]] = e;
    }
    return entries;
}

PasswordEntry MakePasswordEntry(const QString& password, int iterations)
{
    PasswordEntry e;
    e.iterations = iterations;
    e.salt.resize(kSaltBytes);
    QRandomGenerator::system()->generate(e.salt.begin(), e.salt.end());
    e.hash = Digest(password, e.salt, iterations);
    return e;
}

bool VerifyPassword(const PasswordEntry& entry, const QString& password)
{
    return SameBytes(Digest(password, entry.salt, entry.iterations), entry.hash);
}

QString SetPassword(const QString& path, const QString& name, const QString& password, int iterations)
{
    if (!IsValidUserName(name))
        return QStringLiteral("'%1': a user's name is letters, digits, '-', '_' and '.', 1 to 64 of them").arg(name);
    if (password.isEmpty())
        return QStringLiteral("an empty password is refused");
    QString error;
    PasswordEntries entries = ReadPasswordFile(path, &error);
    if (!error.isEmpty())
        return error; // rewriting would drop the line it could not read
    entries[name] = MakePasswordEntry(password, iterations);

    // QSaveFile writes to a temporary file and replaces the real one at commit(). A failed write
    // makes commit() fail too, so the writes below need no check of their own, and the old file
    // stays.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("%1: %2").arg(path, file.errorString());
    // Private before anything is written into it.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    for (const auto& [user, entry] : entries)
        file.write(Line(user, entry));
    if (!file.commit())
        return QStringLiteral("%1: %2").arg(path, file.errorString());
    return {};
}

} // namespace nimbrel::station::web
