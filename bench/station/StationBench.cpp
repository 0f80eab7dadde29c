// bench-station: the ward station under load. A load generator of our own on
// libmosquitto plays N beds through a real loopback broker into a real
// build/nimbrel-station (offscreen): each bed's status and state at the
// start, its state every 5 s and its trend every second, and alarms at
// random, each cleared after 3 s. Figures for each N: the station's CPU
// (share of one core) and resident memory, the time from an alarm's publish
// to its tile's first red paint (median, p99), and the history's size per
// bed-hour. Alarms go to the beds whose tiles are on the screen (the first
// forty by name), since a tile off the screen is not painted; the load comes
// from every bed.
//
// bench-station [SECONDS_PER_N (20)] [N...]   (default N: 50 200 1000)
#include "protocol/Encoder.h"
#include "support/TestBroker.h"

#include <mosquitto.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <map>
#include <unistd.h>
#include <vector>

using namespace nimbrel::testing;

namespace {

const QString kWard = QStringLiteral("bench");
constexpr int kVisibleBeds = 40;
constexpr int kAlarmsPerSecond = 4;
constexpr int kAlarmHoldMs = 3000;

qint64 Now() { return QDateTime::currentMSecsSinceEpoch(); }

QString BedName(int i) { return QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')); }

struct BedPlay {
    int seq = 0;
    int eventSeq = 0;
    bool alarm = false;
    qint64 alarmSince = 0;
    qint64 drops = 0;
};

class Load {
public:
    explicit Load(int port)
    {
        m_mosq = mosquitto_new("nimbrel-bench-load", true, nullptr);
        if (m_mosq && mosquitto_connect(m_mosq, "127.0.0.1", port, 30) == MOSQ_ERR_SUCCESS)
            m_ok = mosquitto_loop_start(m_mosq) == MOSQ_ERR_SUCCESS;
    }
    ~Load()
    {
        if (m_mosq) {
            mosquitto_disconnect(m_mosq);
            mosquitto_loop_stop(m_mosq, false);
            mosquitto_destroy(m_mosq);
        }
    }
    bool Ok() const { return m_ok; }
    void Send(int bed, const char* kind, const QByteArray& payload, int qos, bool retain)
    {
        const QByteArray topic = QStringLiteral("nimbrel/v1/%1/bed/%2/%3").arg(kWard, BedName(bed), QLatin1String(kind)).toUtf8();
        mosquitto_publish(m_mosq, nullptr, topic.constData(), static_cast<int>(payload.size()), payload.constData(), qos,
                          retain);
    }

private:
    mosquitto* m_mosq = nullptr;
    bool m_ok = false;
};

// A bed in drip mode, monitoring, in alarm or not: the picture every message of the load is written from.
nimbrel::protocol::BedsidePicture Picture(const BedPlay& b)
{
    nimbrel::protocol::BedsidePicture p;
    p.mode = nimbrel::protocol::Mode::Drip;
    p.state = nimbrel::protocol::Phase::Monitoring;
    p.value = b.alarm ? 700 : 420;
    p.level = 500;
    p.delayS = 5;
    p.armed = b.alarm;
    p.alarm = b.alarm;
    p.flowMlH = 120;
    p.drops = 40;
    p.dropsPerMl = 20;
    p.attached = true;
    p.soundReady = true;
    return p;
}

QByteArray State(BedPlay& b) { return nimbrel::protocol::StateMessage(1, ++b.seq, Now(), Picture(b)); }

QByteArray Trend(BedPlay& b)
{
    b.drops += 1;
    return nimbrel::protocol::TrendMessage(1, nimbrel::protocol::TrendSecond{Now(), 1000, 1000, 400, 440, 420, 500, 1});
}

QByteArray Event(BedPlay& b, const char* kind)
{
    return nimbrel::protocol::EventMessage(1, ++b.eventSeq, Now(), kind, nimbrel::protocol::EventFields(kind, Picture(b)));
}

// utime + stime of a process in ms, and its resident size in KiB.
std::pair<qint64, qint64> CpuAndRss(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    qint64 cpu = 0, rss = 0;
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray line = stat.readAll();
        const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (f.size() > 13)
            cpu = (f[11].toLongLong() + f[12].toLongLong()) * 1000 / sysconf(_SC_CLK_TCK);
    }
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& l : status.readAll().split('\n'))
            if (l.startsWith("VmRSS:"))
                rss = l.mid(6).trimmed().split(' ').value(0).toLongLong();
    return {cpu, rss};
}

double Percentile(std::vector<qint64> v, double p)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(std::min<double>(v.size() - 1, std::ceil(p * v.size()) - 1));
    return static_cast<double>(v[i]);
}

bool RunOne(int n, int seconds)
{
    QTemporaryDir dir;
    TestBroker broker(dir.filePath("broker"));
    QDir().mkpath(broker.Folder());
    QString error;
    if (!broker.Start(&error)) {
        std::fprintf(stderr, "bench-station: %s\n", qPrintable(error));
        return false;
    }
    QFile conf(dir.filePath("station.conf"));
    conf.open(QIODevice::WriteOnly);
    conf.write(QStringLiteral("[station]\nbroker = 127.0.0.1\nport = %1\nward = %2\n").arg(broker.Port()).arg(kWard).toUtf8());
    conf.close();

    QProcess station;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("NIMBREL_STATION_CONF", conf.fileName());
    env.insert("NIMBREL_STATION_REPORT", "1");
    env.insert("XDG_DATA_HOME", dir.filePath("data"));
    env.insert("XDG_RUNTIME_DIR", dir.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("SDL_AUDIODRIVER", "dummy");
    station.setProcessEnvironment(env);
    station.setReadChannel(QProcess::StandardError);
    station.start(QStringLiteral(NIMBREL_STATION), {});
    QByteArray err;
    auto read = [&] {
        station.waitForReadyRead(1);
        err += station.readAllStandardError();
    };
    QElapsedTimer bound;
    bound.start();
    while (!err.contains("station: record link_back") && bound.elapsed() < 20000)
        read();

    Load load(broker.Port());
    if (!load.Ok() || !err.contains("link_back")) {
        std::fprintf(stderr, "bench-station: no link (%s)\n", err.constData());
        return false;
    }
    std::vector<BedPlay> beds(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        load.Send(i, "status", nimbrel::protocol::StatusOnline(1, Now()), 1, true);
        load.Send(i, "state", State(beds[static_cast<std::size_t>(i)]), 1, true);
    }
    bound.restart();
    while (err.count("station: bed ") < n && bound.elapsed() < 30000)
        read();
    QThread::msleep(1000);
    read();

    const auto [cpu0, rss0] = CpuAndRss(station.processId());
    Q_UNUSED(rss0);
    std::map<QString, qint64> published; // bed -> when its alarm was published
    std::vector<qint64> latencies;
    std::size_t parsed = static_cast<std::size_t>(err.size());
    QElapsedTimer run;
    run.start();
    qint64 nextSecond = 0;
    qint64 peakRss = 0;
    auto* random = QRandomGenerator::global();
    while (run.elapsed() < seconds * 1000LL) {
        const qint64 t = run.elapsed();
        if (t >= nextSecond) {
            nextSecond += 1000;
            const qint64 second = t / 1000;
            for (int i = 0; i < n; ++i) {
                BedPlay& b = beds[static_cast<std::size_t>(i)];
                load.Send(i, "trend", Trend(b), 0, false);
                if ((second + i) % 5 == 0) // the heartbeat, spread over the five seconds
                    load.Send(i, "state", State(b), 1, true);
                if (b.alarm && Now() - b.alarmSince >= kAlarmHoldMs) {
                    b.alarm = false;
                    load.Send(i, "event", Event(b, "alarm_cleared"), 1, false);
                    load.Send(i, "state", State(b), 1, true);
                }
            }
            for (int k = 0; k < kAlarmsPerSecond; ++k) {
                const int i = static_cast<int>(random->bounded(std::min(n, kVisibleBeds)));
                BedPlay& b = beds[static_cast<std::size_t>(i)];
                if (b.alarm)
                    continue;
                b.alarm = true;
                b.alarmSince = Now();
                published[BedName(i)] = b.alarmSince;
                load.Send(i, "event", Event(b, "alarm_raised"), 1, false);
                load.Send(i, "state", State(b), 1, true);
            }
            peakRss = std::max(peakRss, CpuAndRss(station.processId()).second);
        }
        read();
        for (qsizetype nl; (nl = err.indexOf('\n', static_cast<qsizetype>(parsed))) >= 0; parsed = static_cast<std::size_t>(nl) + 1) {
            const QByteArray line = err.mid(static_cast<qsizetype>(parsed), nl - static_cast<qsizetype>(parsed));
            if (!line.startsWith("station: tile red "))
                continue;
            const QList<QByteArray> w = line.split(' ');
            const QString bed = QString::fromUtf8(w.value(3));
            auto it = published.find(bed);
            if (it != published.end()) {
                latencies.push_back(w.value(4).toLongLong() - it->second);
                published.erase(it);
            }
        }
    }
    const auto [cpu1, rss1] = CpuAndRss(station.processId());
    const double coreShare = 100.0 * static_cast<double>(cpu1 - cpu0) / static_cast<double>(run.elapsed());

    ::kill(static_cast<pid_t>(station.processId()), SIGTERM);
    station.waitForFinished(20000);
    const QString db = dir.filePath("data/nimbrel-station/history.sqlite");
    const qint64 bytes = QFileInfo(db).size() + QFileInfo(db + "-wal").size();
    const double bedHours = n * (static_cast<double>(run.elapsed()) / 3600000.0);
    std::printf("N=%-5d station CPU %5.1f %% of one core, resident %lld MiB (peak %lld MiB); alarm to red tile: "
                "median %.0f ms, p99 %.0f ms (%zu alarms); history %.0f KiB per bed-hour\n",
                n, coreShare, static_cast<long long>(rss1 / 1024), static_cast<long long>(peakRss / 1024),
                Percentile(latencies, 0.5), Percentile(latencies, 0.99), latencies.size(),
                static_cast<double>(bytes) / 1024.0 / bedHours);
    std::fflush(stdout);
    return !latencies.empty();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    mosquitto_lib_init();
    const QStringList args = app.arguments().mid(1);
    const int seconds = args.isEmpty() ? 20 : args[0].toInt();
    std::vector<int> sizes;
    for (const QString& a : args.mid(1))
        sizes.push_back(a.toInt());
    if (sizes.empty())
        sizes = {50, 200, 1000};
    std::printf("bench-station: %d s of load for each N; state every 5 s, trend every second, %d alarms a second\n",
                seconds, kAlarmsPerSecond);
    bool ok = true;
    for (int n : sizes)
        ok = RunOne(n, seconds) && ok;
    mosquitto_lib_cleanup();
    return ok ? 0 : 1;
}
