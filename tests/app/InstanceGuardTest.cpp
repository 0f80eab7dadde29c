// The single-instance guard: one holder at a time, free again when the
// holder's file is closed, and lock files that are not safely ours refused.
#include "platform/InstanceGuard.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace nimbrel;
using State = InstanceGuard::State;

// Checks the guard through its real effects on disk: lock files and folders are made in temporary
// directories, and the state or path that comes back is compared. Two tests take locks with
// AcquireFile, and two only ask LockPath and LockPathFor where the lock would go. Each function
// ending in _data supplies the rows for the test of the same name, which runs once per row and
// builds its own folder, so no row depends on another.
class InstanceGuardTest : public QObject {
    Q_OBJECT

private slots:
    void oneHolderAtATime()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("nimbrel.lock"));
        // Held by pointer so that this object can be destroyed on its own later, while the guard
        // moved out of it lives on.
        auto first = std::make_unique<InstanceGuard>(InstanceGuard::AcquireFile(path));
        QCOMPARE(first->GetState(), State::First);
        // Mode 0600 or 0644 passes here, while 0664 fails because the group could write.
        QCOMPARE(QFileInfo(path).permissions() & (QFile::WriteGroup | QFile::WriteOther), QFile::Permissions{});
        // Each attempt is a temporary that is gone by the end of its statement. The second attempt
        // shows that destroying a refused guard does not release the lock the first one holds.
        QCOMPARE(InstanceGuard::AcquireFile(path).GetState(), State::AlreadyRunning);
        QCOMPARE(InstanceGuard::AcquireFile(path).GetState(), State::AlreadyRunning);

        // Ownership passes to the new object, so destroying the emptied one must not unlock the
        // file.
        InstanceGuard moved = std::move(*first);
        first.reset();
        QCOMPARE(moved.GetState(), State::First);
        QCOMPARE(InstanceGuard::AcquireFile(path).GetState(), State::AlreadyRunning);

        // Assigning an empty guard must release the held lock at once, without waiting for the
        // variable to go out of scope.
        moved = InstanceGuard();
        QCOMPARE(InstanceGuard::AcquireFile(path).GetState(), State::First);
        QVERIFY(QFileInfo::exists(path)); // the file stays; only its lock goes
    }

    void unsafeLockFiles_data()
    {
        // These strings select the branches of the test. "missing" has no branch of its own and
        // lands in the final else, as would a misspelt kind.
        QTest::addColumn<QString>("kind");
        QTest::newRow("symbolic link") << "symlink";
        QTest::newRow("directory") << "directory";
        QTest::newRow("writable by others") << "writable";
        QTest::newRow("owned by another user") << "foreign";
        QTest::newRow("missing folder") << "missing";
    }
    void unsafeLockFiles()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("nimbrel.lock"));
        const QString target = dir.filePath(QStringLiteral("target"));
        if (kind == QLatin1String("symlink")) {
            // The link points at a name that does not exist. Opening it for creation through the
            // link would create the target, which the last check of this test would notice.
            QVERIFY(QFile::link(target, path));
        } else if (kind == QLatin1String("directory")) {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("nimbrel.lock")));
        } else if (kind == QLatin1String("writable")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Set explicitly because the umask trims the mode a file is created with.
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0666) == 0);
        } else if (kind == QLatin1String("foreign")) {
            if (::geteuid() != 0)
                QSKIP("only root can give a file to another user");
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0);
        } else {
            // The parent folder is never made, so the lock file cannot be created there.
            path = dir.filePath(QStringLiteral("missing/nimbrel.lock"));
        }
        const InstanceGuard guard = InstanceGuard::AcquireFile(path);
        QCOMPARE(guard.GetState(), State::Unavailable);
        QVERIFY(!guard.Problem().isEmpty());
        QVERIFY(!QFileInfo::exists(target)); // a link is never followed
    }

    // One user, one lock file: the environment of the start moves it nowhere.
    void oneLockPathWhateverTheEnvironment_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QString>("value"); // "PRIVATE", "LOCKED": a folder made here
        // The null string means that the variable stays unset, which the test tells apart from a
        // value with isNull.
        QTest::newRow("XDG_RUNTIME_DIR unset") << QByteArray("XDG_RUNTIME_DIR") << QString();
        QTest::newRow("XDG_RUNTIME_DIR a private folder") << QByteArray("XDG_RUNTIME_DIR") << "PRIVATE";
        QTest::newRow("XDG_RUNTIME_DIR unwritable") << QByteArray("XDG_RUNTIME_DIR") << "LOCKED";
        QTest::newRow("XDG_RUNTIME_DIR relative") << QByteArray("XDG_RUNTIME_DIR") << "relative/dir";
        QTest::newRow("XDG_RUNTIME_DIR missing") << QByteArray("XDG_RUNTIME_DIR") << "/no/such/runtime/dir";
        QTest::newRow("TMPDIR a private folder") << QByteArray("TMPDIR") << "PRIVATE";
    }
    void oneLockPathWhateverTheEnvironment()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QString, value);
        const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR"), savedTmp = qgetenv("TMPDIR");
        // Both variables are cleared first, so the path taken next is a baseline that depends on
        // neither.
        qunsetenv("XDG_RUNTIME_DIR");
        qunsetenv("TMPDIR");
        const QString plain = InstanceGuard::LockPath(QStringLiteral("nimbrel"));

        QTemporaryDir folder;
        if (value == QLatin1String("PRIVATE") || value == QLatin1String("LOCKED")) {
            // Mode 0500 lets the owner list and enter the folder but not create files in it,
            // though root is not held back by that.
            QVERIFY(::chmod(QFile::encodeName(folder.path()).constData(),
                            value == QLatin1String("LOCKED") ? 0500 : 0700) == 0);
            value = folder.path();
        }
        if (value.isNull())
            qunsetenv(variable.constData());
        else
            qputenv(variable.constData(), QFile::encodeName(value));
        const QString path = InstanceGuard::LockPath(QStringLiteral("nimbrel"));
        ::chmod(QFile::encodeName(folder.path()).constData(), 0700);
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
        qputenv("TMPDIR", savedTmp);

        // Compared only after the environment has been written back, because a failing QCOMPARE
        // returns from the function at once.
        QCOMPARE(path, plain);
        // Either place is accepted, since the machine running the test decides whether the runtime
        // folder is usable. For user 1000 the second is /tmp/nimbrel-1000.lock.
        const QStringList places = {QDir(InstanceGuard::UserRuntimeFolder()).filePath(QStringLiteral("nimbrel.lock")),
                                    QStringLiteral("/tmp/nimbrel-%1.lock").arg(::geteuid())};
        QVERIFY2(places.contains(path), qPrintable(path));
    }

    // The runtime folder is used only when it is this user's alone and
    // writable; otherwise the one fallback, never no guard at all.
    void runtimeFolderIsChecked_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("used");
        QTest::newRow("private, 0700") << "private" << true;
        QTest::newRow("others may enter, 0711") << "0711" << false;
        QTest::newRow("others may read, 0755") << "0755" << false;
        // root writes into any folder; any other user does not into this one
        QTest::newRow("unwritable, 0500") << "0500" << (::geteuid() == 0);
        QTest::newRow("a link to a private folder") << "symlink" << false;
        QTest::newRow("a file") << "file" << false;
        QTest::newRow("missing") << "missing" << false;
        QTest::newRow("another user's") << "foreign" << false;
    }
    void runtimeFolderIsChecked()
    {
        QFETCH(QString, kind);
        QFETCH(bool, used);
        QTemporaryDir dir;
        QString folder = dir.filePath(QStringLiteral("runtime"));
        const QByteArray native = QFile::encodeName(folder);
        if (kind == QLatin1String("symlink")) {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("real")));
            // The real folder gets an acceptable mode, leaving the link itself as the only ground
            // for refusal.
            QVERIFY(::chmod(QFile::encodeName(dir.filePath(QStringLiteral("real"))).constData(), 0700) == 0);
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("real")), folder));
        } else if (kind == QLatin1String("file")) {
            QFile f(folder);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // With 0700 the file would pass a check of mode and owner, so only its type can rule
            // it out.
            QVERIFY(::chmod(native.constData(), 0700) == 0);
        } else if (kind != QLatin1String("missing")) {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("runtime")));
            bool octal = false;
            // A kind that reads as octal is its own mode: "0711" gives 457, which is 0711.
            // "private" and "foreign" do not parse, so octal is false and 0700 is used.
            const uint mode = kind.toUInt(&octal, 8);
            QVERIFY(::chmod(native.constData(), octal ? mode : 0700) == 0);
            if (kind == QLatin1String("foreign")) {
                if (::geteuid() != 0)
                    QSKIP("only root can give a folder to another user");
                QVERIFY(::chown(native.constData(), 65534, 65534) == 0);
            }
        }
        // The folder is passed in directly, so this test leaves the environment alone. The mode is
        // opened up again afterwards so that the temporary directory can be removed.
        const QString path = InstanceGuard::LockPathFor(QStringLiteral("nimbrel"), folder);
        ::chmod(native.constData(), 0700);
        const QString inside = QDir(folder).filePath(QStringLiteral("nimbrel.lock"));
        const QString fallback = QStringLiteral("/tmp/nimbrel-%1.lock").arg(::geteuid());
        QCOMPARE(path, used ? inside : fallback);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(InstanceGuardTest)
#include "InstanceGuardTest.moc"
