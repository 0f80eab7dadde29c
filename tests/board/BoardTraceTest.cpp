// Reading a board trace: what a good file gives, and that every malformed
// line is refused with its file and line named.
#include "backends/board/sim/BoardTrace.h"
#include "res/Texts.h"

#include <QTemporaryDir>
#include <QTest>

using namespace nimbrel;

namespace {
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
} // namespace

class BoardTraceTest : public QObject {
    Q_OBJECT
private slots:
    void goodTraces_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("steps");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("comments and blanks") << "# a trace\n\n   \n  # indented\n" << "";
        QTest::newRow("each kind") << "0 sensor 3 512\n10 detach\n10 attach\n" << "0 sensor 3 512|10 detach|10 attach";
        QTest::newRow("ends of the scales") << "0 sensor 0 0\n0 sensor 7 1000" << "0 sensor 0 0|0 sensor 7 1000";
        QTest::newRow("comment after a step") << "5 sensor 1 2 # two\n" << "5 sensor 1 2";
        QTest::newRow("tabs and CRLF") << "1\tsensor\t2  3\r\n2 attach\r\n" << "1 sensor 2 3|2 attach";
        QTest::newRow("long run") << "86400000 detach" << "86400000 detach";
    }
    void goodTraces()
    {
        QFETCH(QString, text);
        QFETCH(QString, steps);
        const BoardTrace t = ParseBoardTrace(text, QStringLiteral("t.trace"));
        QCOMPARE(t.error, QString());
        QCOMPARE(Describe(t.steps), steps);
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
        QVERIFY(t.steps.empty());
    }

    void fileIsReadOrNamedWhenItCannotBe()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("run.trace"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("0 sensor 0 250\n# 滴下\n100 detach\n");
        f.close();
        const BoardTrace t = ReadBoardTrace(path);
        QCOMPARE(t.error, QString());
        QCOMPARE(Describe(t.steps), QStringLiteral("0 sensor 0 250|100 detach"));

        const QString missing = dir.filePath(QStringLiteral("none.trace"));
        QCOMPARE(ReadBoardTrace(missing).error, text::TraceUnreadable().arg(missing));
    }
};

QTEST_GUILESS_MAIN(BoardTraceTest)
#include "BoardTraceTest.moc"
