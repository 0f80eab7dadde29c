// bench-station: the ward station under load. Our load generator
// (WardLoad.h) plays N beds through a real loopback broker into a real
// build/nimbrel-station (offscreen); beside it, in the same run, a bare
// subscriber (mosquitto_sub) takes the same messages: the floor of what
// receiving them costs. Figures for each run: the CPU of the station and of
// the floor (share of one core, from /proc/PID/stat), the station's resident
// memory, the time from an alarm's publish to its tile's first red paint
// (median, p99) and the history's size per bed-hour. Alarms go to the beds
// whose tiles are on the screen (the first forty by name), since a tile off
// the screen is not painted; the load comes from every bed.
//
// bench-station [--station PROGRAM] [SECONDS (15)] [RUN...]
//   RUN   N         N beds publishing at independent times
//         burstN    N beds publishing in step, at the top of each second
//         idleN     N beds waiting to be started: heartbeats only
//         silentN   N beds at independent times, then every bed's state at
//                   once and all but the forty on the screen fall silent: lost
//                   together 15 s later; how long the station takes to
//                   record them all lost, and the alarms' latency meanwhile
//   default: idle200 1000 4000 burst1000 silent4000
#include "WardLoad.h"

#include "protocol/WardProtocol.h"
#include "support/TestBroker.h"

#include <mosquitto.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <unistd.h>
#include <vector>

using namespace nimbrel;
using namespace nimbrel::testing;
using bench::Play;
using bench::WardLoad;

namespace {

const QString kWard = QStringLiteral("bench");
constexpr int kOnScreen = 40;

qint64 Now() { return QDateTime::currentMSecsSinceEpoch(); }

struct RunSpec {
    QString name;
    int beds = 0;
    Play play = Play::Independent;
    bool silence = false;
};

bool ParseRun(const QString& word, RunSpec* spec)
{
    static const struct {
        const char* prefix;
        Play play;
        bool silence;
    } kinds[] = {{"burst", Play::Bursts, false},
                 {"idle", Play::Idle, false},
                 {"silent", Play::Independent, true},
                 {"", Play::Independent, false}};
    for (const auto& k : kinds) {
        if (!word.startsWith(QLatin1String(k.prefix)))
            continue;
        bool ok = false;
        spec->beds = word.mid(static_cast<qsizetype>(qstrlen(k.prefix))).toInt(&ok);
        spec->play = k.play;
        spec->silence = k.silence;
        spec->name = word;
        return ok && spec->beds > 0;
    }
    return false;
}

// utime + stime of a process in ms.
qint64 CpuMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return f.size() > 13 ? (f[11].toLongLong() + f[12].toLongLong()) * 1000 / sysconf(_SC_CLK_TCK) : 0;
}

qint64 RssKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& l : status.readAll().split('\n'))
            if (l.startsWith("VmRSS:"))
                return l.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

double Percentile(std::vector<qint64> v, double p)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(
        std::min<double>(static_cast<double>(v.size() - 1), std::ceil(p * static_cast<double>(v.size())) - 1));
    return static_cast<double>(v[i]);
}

// The station's stderr, read line by line as it comes.
class StationOutput {
public:
    explicit StationOutput(QProcess& p) : m_process(p) {}

    // Waits up to ms for more output; calls take(line, arrivalMs) for each whole line.
    template <typename Take>
    void Read(int ms, Take take)
    {
        m_process.waitForReadyRead(ms);
        m_pending += m_process.readAllStandardError();
        const qint64 now = Now();
        qsizetype start = 0;
        for (qsizetype nl; (nl = m_pending.indexOf('\n', start)) >= 0; start = nl + 1)
            take(QByteArrayView(m_pending).sliced(start, nl - start), now);
        m_pending.remove(0, start);
    }

private:
    QProcess& m_process;
    QByteArray m_pending;
};

struct Figures {
    std::vector<qint64> latencies;
    qint64 firstLost = 0, lastLost = 0;
    int lost = 0;
};

// Takes the station's lines: a red tile of a raised alarm, a bed's loss.
auto Reader(WardLoad& load, Figures& figures)
{
    return [&load, &figures](QByteArrayView line, qint64 arrived) {
        if (line.startsWith("station: tile red ")) {
            const QList<QByteArray> w = line.toByteArray().split(' ');
            auto it = load.Raised().find(QString::fromUtf8(w.value(3)));
            if (it != load.Raised().end()) {
                figures.latencies.push_back(w.value(4).toLongLong() - it->second);
                load.Raised().erase(it);
            }
        } else if (line.startsWith("station: record lost ")) {
            if (figures.lost++ == 0)
                figures.firstLost = arrived;
            figures.lastLost = arrived;
        }
    };
}

bool RunOne(const QString& program, const RunSpec& spec, int seconds)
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
    conf.write(
        QStringLiteral("[station]\nbroker = 127.0.0.1\nport = %1\nward = %2\n").arg(broker.Port()).arg(kWard).toUtf8());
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
    station.start(program, {});
    station.waitForStarted(10000);
    StationOutput out(station);
    bool linked = false;
    int bedsSeen = 0;
    auto startUp = [&](QByteArrayView line, qint64) {
        linked = linked || line.startsWith("station: record link_back");
        bedsSeen += line.startsWith("station: bed ") ? 1 : 0;
    };
    QElapsedTimer bound;
    bound.start();
    while (!linked && bound.elapsed() < 20000 && station.state() == QProcess::Running)
        out.Read(10, startUp);

    // The floor: a bare subscriber of the same messages, its output thrown away.
    QProcess floor;
    floor.setStandardOutputFile(QProcess::nullDevice());
    floor.start(QStringLiteral("mosquitto_sub"), {"-h", "127.0.0.1", "-p", QString::number(broker.Port()), "-q", "1",
                                                  "-t", QString::fromUtf8(protocol::WardFilter(kWard))});
    WardLoad load(kWard, spec.beds, spec.play, broker.Port());
    auto end = [](QProcess& p) {
        if (p.state() == QProcess::NotRunning)
            return;
        ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
        p.waitForFinished(20000);
    };
    if (!load.Ok() || !linked || !floor.waitForStarted(5000)) {
        std::fprintf(stderr, "bench-station: no link to the station (%d), the broker (%d) or mosquitto_sub\n", linked,
                     load.Ok());
        end(floor);
        end(station);
        return false;
    }
    load.Birth();
    bound.restart();
    while (bedsSeen < spec.beds && bound.elapsed() < 60000)
        out.Read(10, startUp);
    // A second of the load before the count starts: the station's start-up is not its steady cost.
    Figures figures;
    auto read = Reader(load, figures);
    for (bound.restart(); bound.elapsed() < 1000;) {
        load.Tick(Now(), false);
        out.Read(1, read);
    }

    const qint64 cpu0 = CpuMs(station.processId()), floor0 = CpuMs(floor.processId());
    qint64 peakRss = 0;
    QElapsedTimer run;
    run.start();
    for (qint64 nextLook = 0; run.elapsed() < seconds * 1000LL;) {
        load.Tick(Now(), true);
        out.Read(1, read);
        if (run.elapsed() >= nextLook) {
            nextLook += 1000;
            peakRss = std::max(peakRss, RssKiB(station.processId()));
        }
    }
    const qint64 elapsed = run.elapsed();
    const double share = 100.0 * static_cast<double>(CpuMs(station.processId()) - cpu0) / static_cast<double>(elapsed);
    const double floorShare =
        100.0 * static_cast<double>(CpuMs(floor.processId()) - floor0) / static_cast<double>(elapsed);
    const qint64 rss = RssKiB(station.processId());

    std::vector<qint64> silentLatencies;
    if (spec.silence) {
        // Every bed's state in one burst; then only the beds on the screen go
        // on, and the others are lost together three heartbeats later.
        load.SilenceAllBut(kOnScreen, Now());
        Figures during;
        auto readDuring = Reader(load, during);
        const int expected = spec.beds - kOnScreen;
        for (bound.restart(); during.lost < expected && bound.elapsed() < 3 * protocol::kHeartbeatMs + 15000;) {
            load.Tick(Now(), true);
            out.Read(1, readDuring);
        }
        std::printf("%-11s %d beds fell silent together: %d recorded lost over %lld ms; alarm to red tile meanwhile "
                    "median %.0f ms, p99 %.0f ms, longest %.0f ms (%zu alarms)\n",
                    qPrintable(spec.name), expected, during.lost,
                    static_cast<long long>(during.lastLost - during.firstLost), Percentile(during.latencies, 0.5),
                    Percentile(during.latencies, 0.99), Percentile(during.latencies, 1.0), during.latencies.size());
    }

    end(floor);
    end(station);
    const QString db = dir.filePath("data/nimbrel-station/history.sqlite");
    const qint64 bytes = QFileInfo(db).size() + QFileInfo(db + "-wal").size();
    const double bedHours = spec.beds * (static_cast<double>(elapsed) / 3600000.0);
    QString latency = QStringLiteral("no alarms");
    if (!figures.latencies.empty())
        latency = QStringLiteral("median %1 ms, p99 %2 ms (%3 alarms)")
                      .arg(Percentile(figures.latencies, 0.5))
                      .arg(Percentile(figures.latencies, 0.99))
                      .arg(figures.latencies.size());
    std::printf("%-11s station CPU %5.1f %% of one core (bare subscriber %4.1f %%), resident %lld MiB (peak %lld MiB); "
                "alarm to red tile: %s; history %.0f KiB per bed-hour\n",
                qPrintable(spec.name), share, floorShare, static_cast<long long>(rss / 1024),
                static_cast<long long>(peakRss / 1024), qPrintable(latency),
                static_cast<double>(bytes) / 1024.0 / bedHours);
    std::fflush(stdout);
    return spec.play == Play::Idle || !figures.latencies.empty();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    mosquitto_lib_init();
    QStringList args = app.arguments().mid(1);
    QString program = QStringLiteral(NIMBREL_STATION);
    if (args.size() >= 2 && args[0] == QLatin1String("--station")) {
        program = args[1]; // another build of the station, timed the same way
        args = args.mid(2);
    }
    const int seconds = args.isEmpty() ? 15 : args[0].toInt();
    QStringList words = args.mid(1);
    if (words.isEmpty())
        words = {"idle200", "1000", "4000", "burst1000", "silent4000"};
    std::printf("bench-station: %d s of load for each run; state every 5 s, trend every second while monitoring, "
                "about 4 alarms a second on the screen's beds; %s\n",
                seconds, qPrintable(program));
    bool ok = true;
    for (const QString& w : words) {
        RunSpec spec;
        if (!ParseRun(w, &spec)) {
            std::fprintf(stderr, "bench-station: \"%s\" is no run (N, burstN, idleN or silentN)\n", qPrintable(w));
            return 2;
        }
        ok = RunOne(program, spec, seconds) && ok;
    }
    mosquitto_lib_cleanup();
    return ok ? 0 : 1;
}
