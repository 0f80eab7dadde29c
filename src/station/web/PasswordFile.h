#pragma once
// The nurses who may log in to the ward's page, in a file of their own (the
// `users` of station.conf), one line each:
//
//   NAME:pbkdf2-sha256:ITERATIONS:SALT:HASH      SALT and HASH in base64
//
// A password is kept only as a salted PBKDF2 digest, slow on purpose, so that
// a copy of the file does not give the passwords away. The file is written
// whole or not at all, private to its owner, and read again at each login, so
// a nurse added with `nimbrel-station --passwd` may log in without a restart.
#include <QByteArray>
#include <QString>

#include <map>

namespace nimbrel::station::web {

// What a login costs an attacker per guess, and the station per login.
inline constexpr int kPbkdf2Iterations = 210000;
inline constexpr int kSaltBytes = 16;
inline constexpr int kHashBytes = 32;

struct PasswordEntry {
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;
};

using PasswordEntries = std::map<QString, PasswordEntry>;

// Letters, digits, '-', '_' and '.', 1 to 64: never the file's separator.
bool IsValidUserName(const QString& name);

// The entries of the file; a line that cannot be read is left out (and told in
// *error when given). A missing file is no user at all.
PasswordEntries ReadPasswordFile(const QString& path, QString* error = nullptr);

// A new salt from the system's random source, and its digest.
PasswordEntry MakePasswordEntry(const QString& password, int iterations = kPbkdf2Iterations);

// The password's digest with the entry's salt and count, compared in a time
// that does not depend on where the two first differ.
bool VerifyPassword(const PasswordEntry& entry, const QString& password);

// Sets (adds or replaces) the user's password in the file, written whole to a
// private file; an error in words, or empty.
QString SetPassword(const QString& path, const QString& name, const QString& password,
                    int iterations = kPbkdf2Iterations);

} // namespace nimbrel::station::web
