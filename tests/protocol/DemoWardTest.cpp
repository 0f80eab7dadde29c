// The demo ward (tools/station-demo/play-ward.sh) writes its payloads out by
// hand: every one it would send is read by the station's reader, so a field
// renamed in the protocol's table fails here rather than on a demo screen.
#include "protocol/Decoder.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QTest>

using namespace nimbrel::protocol;

// Runs the script named by NIMBREL_PLAY_WARD with PLAY_WARD_PRINT set and takes its standard
// output as one message per line, topic first, payload after it. The kind parsed from the topic
// picks the reader that gets the payload, and error text from a reader fails the test with the
// message quoted. Counts at the end keep a script that prints too little from passing.
class DemoWardTest : public QObject {
    Q_OBJECT

private slots:
    void EveryMessageRead()
    {
        QProcess play;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PLAY_WARD_PRINT"), QStringLiteral("1"));
        play.setProcessEnvironment(env);
        play.start(QStringLiteral(NIMBREL_PLAY_WARD), {QStringLiteral("0"), QStringLiteral("demo")});
        QVERIFY2(play.waitForFinished(30000), "play-ward.sh did not end");
        // Ending in time says nothing of success, so a script that stopped with an error is caught
        // by its exit code.
        QCOMPARE(play.exitCode(), 0);

        QSet<int> kinds;
        int messages = 0;
        for (const QByteArray& line : play.readAllStandardOutput().split('\n')) {
            if (line.isEmpty())
                continue;
            // Only the first space parts the two, so spaces inside the payload stay in it.
            const qsizetype space = line.indexOf(' ');
            const QString topic = QString::fromUtf8(line.left(space));
            const QByteArray payload = line.mid(space + 1);
            const std::optional<BedTopicParts> parts = ParseBedTopic(QStringLiteral("demo"), topic);
            QVERIFY2(parts, qPrintable(topic));
            std::optional<QString> why;
            auto check = [&](const auto& read) {
                if (const QString* w = std::get_if<QString>(&read))
                    why = *w;
            };
            switch (parts->kind) {
            case TopicKind::Status:
                check(ReadStatus(payload));
                break;
            case TopicKind::State:
                check(ReadState(payload));
                break;
            case TopicKind::Event:
                check(ReadEvent(payload));
                break;
            case TopicKind::Trend:
                check(ReadTrend(payload));
                break;
            }
            // Checked here and not in the lambda, because QVERIFY2 fails by returning from the
            // function it stands in, which there would leave only the lambda.
            QVERIFY2(!why, qPrintable(topic + QStringLiteral(": ") + why.value_or(QString()) + QStringLiteral(": ") +
                                      QString::fromUtf8(payload)));
            kinds.insert(static_cast<int>(parts->kind));
            ++messages;
        }
        QCOMPARE(kinds.size(), 4); // status, state, event and trend all played
        QVERIFY(messages > 20);
    }
};

QTEST_GUILESS_MAIN(DemoWardTest)
#include "DemoWardTest.moc"
