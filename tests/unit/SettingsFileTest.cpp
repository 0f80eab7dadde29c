// The settings file against what the disk can throw at it: names that are not
// files, huge files, and saves that fail half-way.
#include "support/PanelFixture.h"

#include "platform/OperatorMessages.h"
#include "settings/SettingsArchive.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace nimbrel;
using namespace nimbrel::testing;

namespace {
// A file that cannot be opened gives the same empty array as an empty file, so compare the result
// with content that is not empty.
QByteArray ReadAll(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Collects the operator messages raised during its lifetime. The sink holds a pointer to this
// object, so the destructor must clear it before the list goes away; create the log just before
// the save it watches.
struct MessageLog {
    MessageLog()
    {
        SetMessageSink([this](const QString& t) { texts << t; });
    }
    ~MessageLog() { SetMessageSink({}); }
    QStringList texts;
};
} // namespace

// The tests name nimbrel.dat relative to the working directory, so the fixture has to be
// constructed before any file is made or read.
class SettingsFileTest : public QObject {
    Q_OBJECT
private slots:
    void archiveIsLittleEndianAndFailsAtTheEnd()
    {
        auto store = SettingsArchive::ForStoring();
        store << 640 << -1 << INT32_MIN;
        // Four bytes each, lowest first: 640 is 0x00000280 and gives 80 02 00 00, -1 gives ff ff
        // ff ff, INT32_MIN gives 00 00 00 80.
        QCOMPARE(store.Bytes(), QByteArray::fromHex("80020000ffffffff00000080"));
        // The two extra bytes are half an integer: three loads succeed, and the fourth must throw
        // instead of returning a value made of the remainder.
        auto load = SettingsArchive::ForLoading(store.Bytes() + QByteArray("\x01\x02", 2));
        std::int32_t a = 0, b = 0, c = 0, d = 0;
        load >> a >> b >> c;
        QCOMPARE(a, 640);
        QCOMPARE(b, -1);
        QCOMPARE(c, INT32_MIN);
        QVERIFY_THROWS_EXCEPTION(ArchiveEndOfFile, load >> d);
    }

    void namesThatAreNotFilesGiveTheDefaults()
    {
        // A FIFO would block a plain open for ever; a device never ends.
        for (const char* kind : {"fifo", "directory", "device"}) {
            PanelFixture f;
            if (QByteArray(kind) == "fifo")
                QCOMPARE(::mkfifo("nimbrel.dat", 0600), 0);
            else if (QByteArray(kind) == "directory")
                QVERIFY(QDir().mkdir(QStringLiteral("nimbrel.dat")));
            else
                QVERIFY(QFile::link(QStringLiteral("/dev/zero"), QStringLiteral("nimbrel.dat")));
            // Merely returning from here is half the test, as a careless read would hang on the
            // FIFO or run on through /dev/zero.
            auto& panel = f.Build();
            QCOMPARE(panel.m_bLed, 1);
            QCOMPARE(panel.m_nDropsPerMl, 15);
            QCOMPARE(panel.m_nPort, 0);
        }
    }

    void hugeFileIsReadNoFurtherThanItsFirstFortyBytes()
    {
        PanelFixture f;
        f.WriteSettings(SettingsBytes({3, 640, 1, 2, 500, 50, 10, 1, 0, 20}));
        QFile file(QStringLiteral("nimbrel.dat"));
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Growing the file leaves its first 40 bytes, the ten integers, as they are and adds a
        // hole that reads as zeros. The values checked below are the first integer, 3, and the
        // last, 20.
        QVERIFY(file.resize(qint64(8) << 30)); // 8 GiB, sparse
        file.close();
        auto& panel = f.Build();
        QCOMPARE(panel.m_nPort, 3);
        QCOMPARE(panel.m_nDropsPerMl, 20);
    }

    void failedSaveKeepsTheOldFileAndSaysSo()
    {
        PanelFixture f;
        const QByteArray old = SettingsBytes({1, 100, 0, 0, 100, 0, 5, 0, 1, 15});
        f.WriteSettings(old);
        auto& panel = f.Build();
        // Makes the panel differ from the file: the failed save must leave 1 on disk and 6 in the
        // panel, and the later save must then write that 6.
        panel.m_nPort = 6;
        const std::int32_t portBefore = panel.m_nPort;

        // A file-size limit of 16 bytes (ulimit -f), with SIGXFSZ at its
        // default action, which would end the process.
        struct rlimit saved {};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        auto previousHandler = std::signal(SIGXFSZ, SIG_DFL);
        struct rlimit small = saved;
        // The settings take 40 bytes, so the limit is hit part-way: a write is cut short at 16,
        // and a further one raises SIGXFSZ. Only the soft limit is lowered, since an ordinary
        // process could not raise the hard one again.
        small.rlim_cur = 16;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        MessageLog messages;
        panel.OnSaveSettings();
        ::setrlimit(RLIMIT_FSIZE, &saved);
        // Limit and handler are both put back before the first check on the outcome: a failing
        // QCOMPARE returns from the function at once, and the tests after it would inherit them.
        std::signal(SIGXFSZ, previousHandler);

        QCOMPARE(messages.texts, QStringList{QStringLiteral("設定を保存できませんでした")});
        QCOMPARE(ReadAll(QStringLiteral("nimbrel.dat")), old);
        QCOMPARE(panel.m_nPort, portBefore);
        // Hidden files are listed too, so a half-written temporary file left behind would show up
        // here.
        QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("nimbrel.dat")});

        // With room again the same save goes through, silently.
        panel.OnSaveSettings();
        QCOMPARE(messages.texts.size(), 1);
        QCOMPARE(ReadAll(QStringLiteral("nimbrel.dat")), SettingsBytes({6, 100, 0, 0, 100, 0, 5, 0, 1, 15}));
    }

    void successfulSaveRemovesTempFilesOfKilledSaves()
    {
        PanelFixture f;
        auto& panel = f.Build();
        // Both names are the settings file's name, a dot and six characters, the form the save is
        // expected to clear away. The unnamed QFile closes at the end of the statement and leaves
        // an empty file.
        for (const char* stale : {"nimbrel.dat.AbC123", "nimbrel.dat.zzzzzz"})
            QVERIFY(QFile(QString::fromLatin1(stale)).open(QIODevice::WriteOnly));
        // Not temporary files of this one: another name, another length, a
        // link (whose target stays), a folder.
        const QStringList kept = {QStringLiteral("nimbrel.dat.bak"),    QStringLiteral("nimbrel.dat.AbC1234"),
                                  QStringLiteral("other.dat.AbC123"),   QStringLiteral("nimbrel.dat.lnk123"),
                                  QStringLiteral("nimbrel.dat.dir123"), QStringLiteral("target")};
        for (const QString& name : {kept[0], kept[1], kept[2], kept[5]})
            QVERIFY(QFile(name).open(QIODevice::WriteOnly));
        // The endings lnk123 and dir123 have six characters as well, so these two fit by name and
        // must be spared for being a link and a folder.
        QVERIFY(QFile::link(QStringLiteral("target"), kept[3]));
        QVERIFY(QDir().mkdir(kept[4]));

        MessageLog messages;
        panel.OnSaveSettings();
        QCOMPARE(messages.texts, QStringList{});
        QStringList expected = kept;
        expected << QStringLiteral("nimbrel.dat");
        expected.sort();
        QCOMPARE(QDir().entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name), expected);
    }

    void savedFileIsReadableByItsOwner_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        // In each row the mode afterwards is the mode before with the owner's read bit added: 0200
        // | 0400 is 0600, while 0444 has it already and stays. The read-only row also requires the
        // save to succeed on a file that denies writing to its owner.
        QTest::newRow("no access") << 0000 << 0400;
        QTest::newRow("write only") << 0200 << 0600;
        QTest::newRow("read only") << 0444 << 0444;
        QTest::newRow("private") << 0600 << 0600;
        QTest::newRow("shared") << 0664 << 0664;
    }
    void savedFileIsReadableByItsOwner()
    {
        QFETCH(int, before);
        QFETCH(int, after);
        PanelFixture f;
        // An ordinary user cannot read this file in the first two rows, and the panel then starts
        // without its values. One expected result serves all the rows only while the nine values
        // after the port equal the panel's defaults; keep them so.
        f.WriteSettings(SettingsBytes({1, 100, 0, 0, 100, 0, 5, 0, 1, 15}));
        QCOMPARE(::chmod("nimbrel.dat", static_cast<mode_t>(before)), 0);
        auto& panel = f.Build();
        panel.m_nPort = 4;
        MessageLog messages;
        panel.OnSaveSettings();
        QCOMPARE(messages.texts, QStringList{});
        struct stat st {};
        QCOMPARE(::stat("nimbrel.dat", &st), 0);
        // The mask 07777 takes in the set-id and sticky bits, so a save that added one would fail
        // too.
        QCOMPARE(int(st.st_mode & 07777), after);
        QCOMPARE(ReadAll(QStringLiteral("nimbrel.dat")), SettingsBytes({4, 100, 0, 0, 100, 0, 5, 0, 1, 15}));
    }

    void saveOntoADirectoryFailsWithTheMessage()
    {
        PanelFixture f;
        QVERIFY(QDir().mkdir(QStringLiteral("nimbrel.dat")));
        auto& panel = f.Build();
        MessageLog messages;
        panel.OnSaveSettings();
        QCOMPARE(messages.texts, QStringList{QStringLiteral("設定を保存できませんでした")});
        // The failed save must not have replaced or removed the folder.
        QVERIFY(QFileInfo(QStringLiteral("nimbrel.dat")).isDir());
    }

    void newFileGetsTheUsualPermissions()
    {
        PanelFixture f;
        auto& panel = f.Build();
        // The umask belongs to the whole process, so it is fixed for the one save and restored
        // before any check can return early. With 022 the usual 0666 becomes 0644.
        const mode_t mask = ::umask(022);
        panel.OnSaveSettings();
        ::umask(mask);
        struct stat st {};
        QCOMPARE(::stat("nimbrel.dat", &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0644));
        QCOMPARE(st.st_size, off_t(40));
    }

    void saveUsesTheWorkingDirectoryOfTheMoment()
    {
        PanelFixture f;
        auto& panel = f.Build();
        QVERIFY(QDir().mkdir(QStringLiteral("elsewhere")));
        // The panel was built in the fixture's folder; moving only now shows that the name is
        // resolved at the save, not remembered from construction.
        QDir::setCurrent(QStringLiteral("elsewhere"));
        panel.OnSaveSettings();
        // Back to the fixture's folder first, because the paths in the checks below are relative
        // to it.
        QDir::setCurrent(f.Dir());
        QCOMPARE(ReadAll(QStringLiteral("elsewhere/nimbrel.dat")).size(), 40);
        QVERIFY(!QFileInfo::exists(QStringLiteral("nimbrel.dat")));
    }
};

QTEST_MAIN(SettingsFileTest)
#include "SettingsFileTest.moc"
