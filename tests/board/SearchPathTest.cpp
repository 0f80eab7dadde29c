// LD_LIBRARY_PATH judged as the dynamic loader reads it, against a working
// directory of the test's own: which entry is refused, and why.
#include "backends/board/RuntimeLibrary.h"
#include "res/Texts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace nimbrel;

// initTestCase runs before the tables are built, so the rows of entries_data can name the folders
// and links it made. Each row gives a path, the entry to be refused and the reason, and entries()
// puts it to FindUnsafeSearchEntry together with the current directory.
class SearchPathTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    QString m_work;    // the working directory
    QString m_outside; // a folder beside it

private slots:
    void initTestCase()
    {
        QDir root(m_root.path());
        QVERIFY(root.mkpath(QStringLiteral("work/lib")) && root.mkpath(QStringLiteral("outside")));
        m_work = root.filePath(QStringLiteral("work"));
        m_outside = root.filePath(QStringLiteral("outside"));
        // This link lies beside the working directory but leads into it, so only its target gives
        // it away.
        QVERIFY(QFile::link(m_work, root.filePath(QStringLiteral("link-to-work"))));
        // The reverse case: the link lies inside the working directory and leads out of it, and is
        // accepted for its target.
        QVERIFY(QFile::link(m_outside, root.filePath(QStringLiteral("work/link-out"))));
        // Both the "proc cwd" row and QDir::currentPath() in entries() depend on this change of
        // directory.
        QDir::setCurrent(m_work);
    }

    void entries_data()
    {
        QTest::addColumn<QString>("path");
        // An empty string cannot stand for "none", since an empty entry is itself one of those
        // refused.
        QTest::addColumn<QString>("entry"); // the entry refused; "-" when none is
        QTest::addColumn<QString>("reason");
        const QString none = QStringLiteral("-");
        const QString root = m_root.path();
        // An empty path as a whole has no entries, while an empty entry among others is refused
        // further down.
        QTest::newRow("unset or empty") << QString() << none << QString();
        QTest::newRow("absolute outside") << m_outside << none << QString();
        // Colon and semicolon both separate entries, so this is three folders, not two.
        QTest::newRow("system folders") << QStringLiteral("/usr/lib:/lib;/opt/none") << none << QString();
        QTest::newRow("missing folder") << QStringLiteral("/nonexistent/lib") << none << QString();
        QTest::newRow("link out of work") << m_work + QStringLiteral("/link-out") << none << QString();
        QTest::newRow("dot after semicolon")
            << QStringLiteral("/nonexistent;.") << QStringLiteral(".") << text::SearchEntryRelative();
        QTest::newRow("real then dot") << m_outside + QStringLiteral(";.") << QStringLiteral(".")
                                       << text::SearchEntryRelative();
        QTest::newRow("relative") << QStringLiteral("lib") << QStringLiteral("lib") << text::SearchEntryRelative();
        QTest::newRow("leading empty") << QStringLiteral(":/usr/lib") << QString() << text::SearchEntryEmpty();
        QTest::newRow("trailing empty") << QStringLiteral("/usr/lib;") << QString() << text::SearchEntryEmpty();
        QTest::newRow("double colon") << QStringLiteral("/usr/lib::/lib") << QString() << text::SearchEntryEmpty();
        // An entry holding a token is refused as written, and is reported unexpanded.
        QTest::newRow("origin token") << QStringLiteral("$ORIGIN/lib") << QStringLiteral("$ORIGIN/lib")
                                      << text::SearchEntryToken();
        QTest::newRow("braced token") << QStringLiteral("/usr/${LIB}") << QStringLiteral("/usr/${LIB}")
                                      << text::SearchEntryToken();
        QTest::newRow("proc cwd") << QStringLiteral("/proc/self/cwd") << QStringLiteral("/proc/self/cwd")
                                  << text::SearchEntryInWorkDir();
        QTest::newRow("work itself") << m_work << m_work << text::SearchEntryInWorkDir();
        QTest::newRow("below work") << m_work + QStringLiteral("/lib") << m_work + QStringLiteral("/lib")
                                    << text::SearchEntryInWorkDir();
        // The text starts in the outside folder, but ".." leads back into work, so comparing
        // spellings would miss it.
        QTest::newRow("dotted into work") << root + QStringLiteral("/outside/../work")
                                          << root + QStringLiteral("/outside/../work") << text::SearchEntryInWorkDir();
        QTest::newRow("link to work") << root + QStringLiteral("/link-to-work")
                                      << root + QStringLiteral("/link-to-work") << text::SearchEntryInWorkDir();
    }
    void entries()
    {
        QFETCH(QString, path);
        QFETCH(QString, entry);
        QFETCH(QString, reason);
        const auto unsafe = FindUnsafeSearchEntry(path, QDir::currentPath());
        if (entry == QLatin1String("-")) {
            QVERIFY2(!unsafe, qPrintable(unsafe ? unsafe->entry : QString()));
            // There is no entry or reason to compare when nothing is refused.
            return;
        }
        QVERIFY(unsafe);
        QCOMPARE(unsafe->entry, entry);
        QCOMPARE(unsafe->reason, reason);
    }

    // Every absolute path lies below "/", so the rule for folders under the working directory
    // would refuse /usr/lib as well. With "/" as the working directory only "/" itself is expected
    // to be refused.
    void rootAsWorkingDirectoryKeepsSystemFolders()
    {
        QVERIFY(!FindUnsafeSearchEntry(QStringLiteral("/usr/lib"), QStringLiteral("/")));
        QVERIFY(FindUnsafeSearchEntry(QStringLiteral("/"), QStringLiteral("/")));
    }
};

QTEST_GUILESS_MAIN(SearchPathTest)
#include "SearchPathTest.moc"
