// build/nimbrel-station as a real process against a real broker, with three
// real bedsides (build/nimbrel on simulated boards) and one bed played by
// mosquitto_pub, the only way to have a bed in alarm without a nurse at its
// screen. Real time; every wait bounded and left as soon as it is met.
#include "StationProgram.h"
#include "protocol/Encoder.h"
#include "support/TestBroker.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

using namespace nimbrel::testing;
using namespace nimbrel;

namespace {

const QString kWard = QStringLiteral("w1");

QByteArray BedConf(int port, const QString& bed)
{
    return QStringLiteral("[ward]\nbroker = 127.0.0.1\nport = %1\nward = %2\nbed = %3\n")
        .arg(port)
        .arg(kWard, bed)
        .toUtf8();
}

constexpr std::int64_t kPlayedSession = 77;

QByteArray StateOf(int seq, bool alarm)
{
    return protocol::StateMessage(kPlayedSession, seq, QDateTime::currentMSecsSinceEpoch(), MonitoringPicture(alarm));
}

// The played bed "p9": its messages through mosquitto_pub.
void Publish(const TestBroker& broker, const char* kind, const QByteArray& payload, bool retained)
{
    QStringList args{"-h", "127.0.0.1",
                     "-p", QString::number(broker.Port()),
                     "-q", "1",
                     "-t", QStringLiteral("nimbrel/v1/%1/bed/p9/%2").arg(kWard, QLatin1String(kind)),
                     "-m", QString::fromUtf8(payload)};
    if (retained)
        args << "-r";
    QString error;
    QVERIFY2(RunTool("mosquitto_pub", args, &error), qPrintable(error));
}

QByteArray EventOf(int seq, const char* kind)
{
    return protocol::EventMessage(
        kPlayedSession, seq, QDateTime::currentMSecsSinceEpoch(), kind,
        protocol::EventFields(kind, MonitoringPicture(qstrcmp(kind, protocol::event::kAlarmRaised) == 0)));
}

// The count of non-zero 16-bit samples in the disk driver's file.
qint64 SoundingSamples(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray pcm = f.readAll();
    qint64 n = 0;
    for (qsizetype i = 0; i + 1 < pcm.size(); i += 2)
        n += (pcm[i] != 0 || pcm[i + 1] != 0);
    return n;
}

} // namespace

class StationProcessTest : public QObject {
    Q_OBJECT
private slots:
    void aWardThroughARealBroker()
    {
        QTemporaryDir dir;
        TestBroker broker(dir.filePath("broker"));
        QDir().mkpath(broker.Folder());
        QString error;
        QVERIFY2(broker.Start(&error), qPrintable(error));

        // The station first, so that it hears every event from the beds' start on.
        const QString stationDir = dir.filePath("station");
        QDir().mkpath(stationDir);
        WriteFile(stationDir + "/station.conf", QStringLiteral("[station]\nbroker = 127.0.0.1\nport = %1\nward = %2\n")
                                                    .arg(broker.Port())
                                                    .arg(kWard)
                                                    .toUtf8());
        const QString audio = stationDir + "/audio.raw";
        auto station =
            std::make_unique<Program>(NIMBREL_STATION, stationDir,
                                      QMap<QString, QString>{{"NIMBREL_STATION_CONF", stationDir + "/station.conf"},
                                                             {"NIMBREL_STATION_REPORT", "1"},
                                                             {"SDL_AUDIODRIVER", "disk"},
                                                             {"SDL_DISKAUDIOFILE", audio}});
        QVERIFY2(station->WaitFor("station: record link_back") >= 0, station->Stderr().constData());

        TestSubscriber events(broker, QStringLiteral("nimbrel/v1/%1/bed/+/event").arg(kWard));
        QVERIFY2(events.Start(&error), qPrintable(error));

        std::vector<std::unique_ptr<Program>> beds;
        for (const char* bed : {"b1", "b2", "b3"}) {
            const QString folder = dir.filePath(bed);
            QDir().mkpath(folder);
            WriteFile(folder + "/ward.conf", BedConf(broker.Port(), bed));
            WriteFile(folder + "/trace.txt", "500 sensor 0 300\n1000 detach\n1500 attach\n");
            beds.push_back(
                std::make_unique<Program>(NIMBREL_PROGRAM, folder,
                                          QMap<QString, QString>{{"NIMBREL_WARD_CONF", folder + "/ward.conf"},
                                                                 {"NIMBREL_BOARD", "sim"},
                                                                 {"NIMBREL_SIM_TRACE", folder + "/trace.txt"},
                                                                 {"NIMBREL_MESSAGES", "stderr"}}));
        }
        for (const char* bed : {"b1", "b2", "b3"})
            QVERIFY2(station->WaitFor(QByteArray("station: bed ") + bed) >= 0, station->Stderr().constData());

        // An alarm at one bed: the tile turns red and the high sound is heard.
        Publish(broker, "status", protocol::StatusOnline(kPlayedSession, QDateTime::currentMSecsSinceEpoch()), true);
        Publish(broker, "state", StateOf(1, false), true);
        QVERIFY(station->WaitFor("station: bed p9") >= 0);
        QCOMPARE(SoundingSamples(audio), 0);
        Publish(broker, "event", EventOf(1, "alarm_raised"), false);
        Publish(broker, "state", StateOf(2, true), true);
        QVERIFY2(station->WaitFor("station: tile red p9") >= 0, station->Stderr().constData());
        QVERIFY(station->WaitFor("station: sound high") >= 0);
        QVERIFY2(QTest::qWaitFor([&] { return SoundingSamples(audio) > 44100 / 10; }, kBoundMs),
                 "the alarm sound never reached the output");

        // kill -9 of a bed: its will, "lost", within 2 s.
        beds[0]->Signal(SIGKILL);
        const qint64 lostMs = station->WaitFor("station: record lost b1 will", 1, 2000);
        QVERIFY2(lostMs >= 0, station->Stderr().constData());
        qInfo("kill -9 of a bed: lost at the station after %lld ms", static_cast<long long>(lostMs));

        // SIGSTOP of a bed: lost once the broker's keepalive (7.5 s) or the
        // station's three heartbeats (15 s) run out, not before a heartbeat was missed.
        beds[1]->Signal(SIGSTOP);
        const qint64 stoppedMs = station->WaitFor("station: record lost b2", 1, 25000);
        QVERIFY2(stoppedMs >= 5000, qPrintable(QStringLiteral("after %1 ms").arg(stoppedMs)));
        qInfo("SIGSTOP of a bed: lost after %lld ms", static_cast<long long>(stoppedMs));
        beds[1]->Signal(SIGCONT);
        QVERIFY2(station->WaitFor("station: record found b2") >= 0, station->Stderr().constData());

        // SIGSTOP of the broker: the banner; SIGCONT: gone again, the alarm neither lost nor doubled.
        broker.Signal(SIGSTOP);
        QVERIFY2(station->WaitFor("station: record link_lost") >= 0, station->Stderr().constData());
        broker.Signal(SIGCONT);
        // The client's next try may be up to 16 s away by then (its backoff).
        QVERIFY2(station->WaitFor("station: record link_back", 2, 45000) >= 0, station->Stderr().constData());
        QTest::qWait(1500); // the retained states again, and what the broker kept for the station
        QCOMPARE(station->Stderr().count("station: record alarm p9"), 1);
        Publish(broker, "event", EventOf(2, "alarm_cleared"), false);
        Publish(broker, "state", StateOf(3, false), true);
        QVERIFY(station->WaitFor("station: record alarm_end p9") >= 0);
        QVERIFY(station->WaitFor("station: sound medium") >= 0); // b1 is still lost

        // Everything an independent subscriber saw of the beds' events is in
        // the history, after kill -9 of the station, in a sound file.
        QVERIFY(events.WaitFor([](const QList<ReceivedMessage>& m) { return m.size() >= 2; }, kBoundMs));
        QTest::qWait(1500); // the last second's gathering committed
        const QList<ReceivedMessage> seen = events.Messages();
        station->Signal(SIGKILL);
        station.reset();

        const QString file = stationDir + "/data/nimbrel-station/history.sqlite";
        QVERIFY(QFile::exists(file));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "check");
            db.setDatabaseName(file);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec("PRAGMA integrity_check") && q.next());
            QCOMPARE(q.value(0).toString(), QStringLiteral("ok"));
            QVERIFY(q.exec("SELECT detail FROM records WHERE kind IN ('event', 'event_late')"));
            QList<QJsonObject> stored;
            while (q.next())
                stored << QJsonDocument::fromJson(q.value(0).toString().toUtf8()).object();
            QCOMPARE(stored.size(), seen.size());
            for (const ReceivedMessage& m : seen)
                QVERIFY2(stored.contains(QJsonDocument::fromJson(m.payload).object()), m.payload.constData());
            QVERIFY(
                q.exec("SELECT kind || ' ' || bed FROM records WHERE kind NOT IN ('event', 'event_late') ORDER BY id"));
            QStringList kinds;
            while (q.next())
                kinds << q.value(0).toString();
            for (const char* want : {"alarm p9", "lost b1", "lost b2", "found b2", "link_lost ", "alarm_end p9"})
                QVERIFY2(kinds.contains(QLatin1String(want)), qPrintable(kinds.join(", ")));
            QCOMPARE(kinds.count("alarm p9"), 1);
            db.close();
        }
        QSqlDatabase::removeDatabase("check");
    }
};

QTEST_GUILESS_MAIN(StationProcessTest)
#include "StationProcessTest.moc"
