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

class InstanceGuardTest : public QObject {
    Q_OBJECT

private slots:
    void oneHolderAtATime()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("nimbrel.lock"));
        auto first = std::make_unique<InstanceGuard>(InstanceGuard::AcquireFile(path));
        QCOMPARE(first->GetState(), State::First);
        QCOMPARE(QFileInfo(path).permissions() & (QFile::WriteGroup | QFile::WriteOther), QFile::Permissions{});
        QCOMPARE(InstanceGuard::AcquireFile(path).GetState(), State::AlreadyRunning);
        QCOMPARE(InstanceGuard::AcquireFile(path).GetState(), State::AlreadyRunning);

        InstanceGuard moved = std::move(*first);
        first.reset();
        QCOMPARE(moved.GetState(), State::First);
        QCOMPARE(InstanceGuard::AcquireFile(path).GetState(), State::AlreadyRunning);

        moved = InstanceGuard();
        QCOMPARE(InstanceGuard::AcquireFile(path).GetState(), State::First);
        QVERIFY(QFileInfo::exists(path)); // the file stays; only its lock goes
    }

    void unsafeLockFiles_data()
    {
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
            QVERIFY(QFile::link(target, path));
        } else if (kind == QLatin1String("directory")) {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("nimbrel.lock")));
        } else if (kind == QLatin1String("writable")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0666) == 0);
        } else if (kind == QLatin1String("foreign")) {
            if (::geteuid() != 0)
                QSKIP("only root can give a file to another user");
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0);
        } else {
            path = dir.filePath(QStringLiteral("missing/nimbrel.lock"));
        }
        const InstanceGuard guard = InstanceGuard::AcquireFile(path);
        QCOMPARE(guard.GetState(), State::Unavailable);
        QVERIFY(!guard.Problem().isEmpty());
        QVERIFY(!QFileInfo::exists(target)); // a link is never followed
    }

    void lockPathIsPerUser()
    {
        QTemporaryDir runtime;
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        QCOMPARE(InstanceGuard::LockPath(QStringLiteral("nimbrel")), runtime.filePath(QStringLiteral("nimbrel.lock")));

        const QString fallback =
            QDir(QDir::tempPath()).filePath(QStringLiteral("nimbrel-%1.lock").arg(::geteuid()));
        for (const char* unusable : {"", "relative/dir", "/no/such/runtime/dir"}) {
            qputenv("XDG_RUNTIME_DIR", unusable);
            QCOMPARE(InstanceGuard::LockPath(QStringLiteral("nimbrel")), fallback);
        }
        qunsetenv("XDG_RUNTIME_DIR");
        QCOMPARE(InstanceGuard::LockPath(QStringLiteral("nimbrel")), fallback);
    }
};

QTEST_GUILESS_MAIN(InstanceGuardTest)
#include "InstanceGuardTest.moc"
