// Reading a board trace: what a good file gives, that every malformed line is
// refused with its file and line named, the same from a string and from a file
// read as it plays, and that only regular files of a bounded size are read.
#include "backends/board/sim/BoardTrace.h"
#include "res/Texts.h"

#include <QTemporaryDir>
#include <QTest>

#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace nimbrel;

namespace {
// Writes steps back in the trace's own words, joined by a bar, so a failed comparison can be read
// at once. Index and value are written for sensor steps alone, so whatever they hold in an attach
// or detach does not count.
QString Describe(const std::vector<BoardTraceStep>& steps)
{
    QStringList out;
    for (const auto& s : steps) {
        switch (s.kind) {
        case BoardTraceStep::Kind::Sensor:
            out << QStringLiteral("%1 sensor %2 %3").arg(s.ms).arg(s.index).arg(s.value);
            break;
        case BoardTraceStep::Kind::Attach:
            out << QStringLiteral("%1 attach").arg(s.ms);
            break;
        case BoardTraceStep::Kind::Detach:
            out << QStringLiteral("%1 detach").arg(s.ms);
            break;
        }
    }
    return out.join(QLatin1Char('|'));
}

// A file in a folder of its own, holding `bytes`.
struct TraceOnDisk {
    // Members are initialised before this body runs, so the path is ready here. The local QFile
    // closes at the end, which puts all bytes on disk before a test reads them.
    explicit TraceOnDisk(const QByteArray& bytes)
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    // Must stay declared before path, whose initialiser calls it; members are initialised in the
    // order of their declaration. The folder is removed with the object.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ward3.trace"));
};

// Lines of the watched input, `count` of them, one a millisecond.
QByteArray GoodLines(int count)
{
    std::string out;
    // Values run from 0 to 1000 and start again, so ms 1001 has value 0. Each seventh line,
    // beginning with ms 0, ends in a comment and CRLF, which mixes line lengths and line ends
    // through the whole file.
    for (int ms = 0; ms < count; ++ms)
        out += std::to_string(ms) + " sensor 0 " + std::to_string(ms % 1001) + (ms % 7 ? "\n" : "  # note\r\n");
    return QByteArray::fromStdString(out);
}
} // namespace

// The good and malformed rows go through two ways in: ParseBoardTrace on a string, and a file on
// disk. Both must give the same steps or the same message, apart from the file's name.
class BoardTraceTest : public QObject {
    Q_OBJECT
private slots:
    void goodTraces_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("steps");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("comments and blanks") << "# a trace\n\n   \n  # indented\n"
                                             << "";
        // Two steps may share a time. They keep the order of the file, here detach before attach.
        QTest::newRow("each kind") << "0 sensor 3 512\n10 detach\n10 attach\n"
                                   << "0 sensor 3 512|10 detach|10 attach";
        // The last line has no newline and still counts as a step.
        QTest::newRow("ends of the scales") << "0 sensor 0 0\n0 sensor 7 1000"
                                            << "0 sensor 0 0|0 sensor 7 1000";
        QTest::newRow("comment after a step") << "5 sensor 1 2 # two\n"
                                              << "5 sensor 1 2";
        QTest::newRow("tabs and CRLF") << "1\tsensor\t2  3\r\n2 attach\r\n"
                                       << "1 sensor 2 3|2 attach";
        // 86400000 ms is one full day.
        QTest::newRow("long run") << "86400000 detach"
                                  << "86400000 detach";
    }
    void goodTraces()
    {
        QFETCH(QString, text);
        QFETCH(QString, steps);
        // No file of this name exists: the text is parsed as given, and the name serves for
        // messages.
        const BoardTrace t = ParseBoardTrace(text, QStringLiteral("t.trace"));
        QCOMPARE(t.error, QString());
        QCOMPARE(Describe(t.steps), steps);
        TraceOnDisk file(text.toUtf8());
        const BoardTrace read = ReadBoardTrace(file.path);
        QCOMPARE(read.error, QString());
        QCOMPARE(Describe(read.steps), steps);
    }

    void malformedLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("what");
        QTest::newRow("unknown word") << "0 blink" << 1 << text::TraceExpected();
        QTest::newRow("time alone") << "# c\n12\n" << 2 << text::TraceExpected();
        QTest::newRow("sensor short") << "0 sensor 1" << 1 << text::TraceExpected();
        QTest::newRow("sensor long") << "0 sensor 1 2 3" << 1 << text::TraceExpected();
        QTest::newRow("attach with more") << "0 attach now" << 1 << text::TraceExpected();
        QTest::newRow("upper case") << "0 ATTACH" << 1 << text::TraceExpected();
        QTest::newRow("negative time") << "-1 attach" << 1 << text::TraceBadTime();
        QTest::newRow("word for time") << "soon attach" << 1 << text::TraceBadTime();
        QTest::newRow("exponent time") << "1e3 attach" << 1 << text::TraceBadTime();
        // Twenty nines do not fit a 64-bit integer, whose signed maximum is about 9.2e18. The time
        // must be refused, not wrapped round.
        QTest::newRow("huge time") << "99999999999999999999 attach" << 1 << text::TraceBadTime();
        QTest::newRow("input 8") << "0 sensor 8 1" << 1 << text::TraceBadInput();
        QTest::newRow("input -1") << "0 sensor -1 1" << 1 << text::TraceBadInput();
        QTest::newRow("value 1001") << "0 sensor 1 1001" << 1 << text::TraceBadValue();
        QTest::newRow("value fraction") << "0 sensor 1 2.5" << 1 << text::TraceBadValue();
        QTest::newRow("time goes back") << "5 attach\n\n4 detach\n" << 3 << text::TraceTimeGoesBack().arg(5);
    }
    void malformedLines()
    {
        QFETCH(QString, text);
        QFETCH(int, line);
        QFETCH(QString, what);
        const BoardTrace t = ParseBoardTrace(text, QStringLiteral("ward3.trace"));
        QCOMPARE(t.error, text::TraceLineError().arg(QStringLiteral("ward3.trace"), QString::number(line), what));
        // Nothing is kept from a refused text, not even the good "5 attach" ahead of the line that
        // goes back in time.
        QVERIFY(t.steps.empty());
        // A file is refused when it is opened, as its first lines are checked then.
        TraceOnDisk file(text.toUtf8());
        QString error;
        QVERIFY(!OpenBoardTrace(file.path, error));
        QCOMPARE(error, text::TraceLineError().arg(file.path, QString::number(line), what));
    }

    void longFileReadAsItPlays()
    {
        const QByteArray lines = GoodLines(300000); // several megabytes: many buffers, lines cut across them
        TraceOnDisk file(lines + "300000 sensor 0 1001\n300001 attach\n");
        QStringList stops;
        QString error;
        // The callback hears of a fault met during the replay, after the open has already
        // succeeded; error covers only the open itself.
        auto source = OpenBoardTrace(file.path, error, [&](const QString& why) { stops << why; });
        QVERIFY2(source, qPrintable(error)); // the bad line lies beyond what is checked at the open
        const BoardTrace whole = ParseBoardTrace(QString::fromUtf8(lines), file.path);
        BoardTraceStep step;
        std::size_t n = 0;
        bool same = true;
        while (source->Next(step)) {
            // The bound on n is tested before steps[n] is read, so a source giving too many steps
            // ends as a failed comparison and not as a read past the end. Once false, same stays
            // false.
            same = same && n < whole.steps.size() && step.ms == whole.steps[n].ms && step.value == whole.steps[n].value;
            ++n;
        }
        QVERIFY(same);
        // Needed beside same, which would still be true if Next had stopped early or given no step
        // at all.
        QCOMPARE(n, whole.steps.size());
        const QString stopped = text::TraceLineError().arg(file.path, QStringLiteral("300001"), text::TraceBadValue());
        QCOMPARE(stops, QStringList{stopped}); // said once, and the replay stops there
        // Asking again after the stop gives no step and no second message.
        QVERIFY(!source->Next(step));
        QCOMPARE(stops.size(), 1);
        // Reading the whole file at once meets the same bad line and reports it in the same words.
        QCOMPARE(ReadBoardTrace(file.path).error, stopped);

        // Rewind also lifts the stop: after the fault, Next delivers the steps at 0 and 1 ms
        // again.
        source->Rewind(); // the next open replays from the start
        QVERIFY(source->Next(step));
        QCOMPARE(step.ms, std::int64_t{0});
        QVERIFY(source->Next(step));
        QCOMPARE(step.ms, std::int64_t{1});
    }

    void lineTooLong()
    {
        TraceOnDisk file("0 attach\n1 sensor 0 5 # " + QByteArray(kMostTraceLineBytes, 'x') + "\n");
        QString error;
        QVERIFY(!OpenBoardTrace(file.path, error));
        QCOMPARE(error, text::TraceLineError().arg(file.path, QStringLiteral("2"),
                                                   text::TraceLineTooLong().arg(kMostTraceLineBytes)));
        TraceOnDisk noNewline(QByteArray(3 * kMostTraceLineBytes, '\0'));
        QVERIFY(!OpenBoardTrace(noNewline.path, error));
        QCOMPARE(error, text::TraceLineError().arg(noNewline.path, QStringLiteral("1"),
                                                   text::TraceLineTooLong().arg(kMostTraceLineBytes)));
    }

    // A pipe would block the start for ever, a device would never end, and a
    // folder holds no lines: each is refused at once, by name.
    void onlyRegularFilesOfBoundedSize()
    {
        QTemporaryDir dir;
        const QString fifo = dir.filePath(QStringLiteral("board.fifo"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // Opening and reading at once must both refuse each of the three. The loop coming to its
        // end is part of the test, since a blocked read of the pipe would hang here.
        for (const QString& path : {fifo, QStringLiteral("/dev/zero"), dir.path()}) {
            QString error;
            QVERIFY(!OpenBoardTrace(path, error));
            QCOMPARE(error, text::TraceNotAFile().arg(path));
            QCOMPARE(ReadBoardTrace(path).error, text::TraceNotAFile().arg(path));
        }

        const QString huge = dir.filePath(QStringLiteral("huge.trace"));
        {
            QFile f(huge);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("0 attach\n");
            // One byte over the limit. The file begins with a good line, so only its size can be
            // the reason for the refusal.
            QVERIFY(f.resize(kMostTraceBytes + 1)); // sparse: no disk is spent
        }
        QString error;
        QVERIFY(!OpenBoardTrace(huge, error));
        QCOMPARE(error, text::TraceTooLarge().arg(huge).arg(kMostTraceBytes));
    }

    void fileIsReadOrNamedWhenItCannotBe()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("run.trace"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The comment holds UTF-8 text outside ASCII, which must not disturb the steps around it.
        f.write("0 sensor 0 250\n# 滴下\n100 detach\n");
        // QFile buffers its writes and f lives until the function ends, so without this close the
        // read below could find an empty file.
        f.close();
        const BoardTrace t = ReadBoardTrace(path);
        QCOMPARE(t.error, QString());
        QCOMPARE(Describe(t.steps), QStringLiteral("0 sensor 0 250|100 detach"));

        const QString missing = dir.filePath(QStringLiteral("none.trace"));
        // A missing file has a message of its own, distinct from the one for a path that exists
        // but is no regular file.
        QCOMPARE(ReadBoardTrace(missing).error, text::TraceUnreadable().arg(missing));
    }
};

// Nothing here needs a window, so a QCoreApplication is enough and the test runs without a
// display.
QTEST_GUILESS_MAIN(BoardTraceTest)
#include "BoardTraceTest.moc"
