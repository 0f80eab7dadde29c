// The whole program (its test build, which differs only in keeping its
// single-instance guard in a folder of the run's own), three runs per delay
// (and per build, when a second build is given), side by side under one Xvfb: the simulated board replays a trace
// whose watched input crosses the alarm level kCrossingMs after the board's
// open, the monitor button is clicked before that, and SDL's disk driver
// writes the sound to a file. The board's open is seen as its thread
// ("simulated-board") appearing in /proc; the alarm's first sample as the
// write of the first buffer that is not silence (a preloaded shim makes each
// buffer's write immediate). Lateness = that write minus (open + crossing + delay).
#include "AlarmBench.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nimbrel::bench {

namespace {

constexpr int kCrossingMs = 4000;
constexpr int kRunsPerDelay = 3;
constexpr int kColumns = 8; // of windows on the 2560-pixel screen
// The runs start one after another: a start is busy, and the board's open is
// timed from outside.
constexpr int kStartEveryMs = 1000;
constexpr int kLevel = 500;
// The monitor button, in the main window's client area (the menu bar above the panel).
constexpr int kMonitorX = 150;
constexpr int kMonitorY = 300;

QByteArray SettingsFile(int delaySeconds)
{
    // port, alarm level, mode (surface), method (manual), manual level, delta,
    // delay, direction (above), LED (off), drops per ml
    const std::int32_t fields[] = {0, kLevel, 0, 0, kLevel, 50, delaySeconds, 0, 0, 15};
    return QByteArray(reinterpret_cast<const char*>(fields), sizeof fields);
}

bool HasThreadNamed(qint64 pid, const QByteArray& name)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task) + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            return true;
    }
    return false;
}

struct Run {
    std::string label;
    std::string program;
    int delayMs = 0;
    int slot = 0; // where its window goes
    // Results
    bool ok = false;
    std::string problem;
    double lateMs = 0;
    double bufferMs = 0; // median time between the disk driver's writes
};

void Measure(Run& run, const Options& options, const QString& display)
{
    QThread::msleep(static_cast<unsigned long>(run.slot * kStartEveryMs));
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.raw"));
    {
        QFile s(dir.filePath(QStringLiteral("nimbrel.dat")));
        s.open(QIODevice::WriteOnly);
        s.write(SettingsFile(run.delayMs / 1000));
        QFile::copy(QString::fromStdString(options.alarmWav), dir.filePath(QStringLiteral("alarm.wav")));
        QFile t(dir.filePath(QStringLiteral("cross.trace")));
        t.open(QIODevice::WriteOnly);
        t.write(QStringLiteral("0 sensor 0 100\n%1 sensor 0 900\n").arg(kCrossingMs).toUtf8());
        QDir(dir.path()).mkdir(QStringLiteral("run"));
        QFile::setPermissions(dir.filePath(QStringLiteral("run")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    inotify_add_watch(watch, QFile::encodeName(dir.path()).constData(), IN_MODIFY | IN_CREATE);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("disk"));
    env.insert(QStringLiteral("SDL_DISKAUDIOFILE"), out);
    env.insert(QStringLiteral("NIMBREL_BOARD"), QStringLiteral("sim"));
    env.insert(QStringLiteral("NIMBREL_SIM_TRACE"), dir.filePath(QStringLiteral("cross.trace")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("run")));
    // The program's test build keeps its single-instance guard here, so the runs go side by side.
    env.insert(QStringLiteral("NIMBREL_TEST_GUARD_DIR"), dir.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("LD_PRELOAD"), QString::fromStdString(options.unbufferedShim));
    QProcess program;
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(dir.path());
    program.setStandardErrorFile(QProcess::nullDevice()); // SDL's disk driver warns at length
    program.start(QString::fromStdString(run.program), {});
    if (!program.waitForStarted(5000)) {
        run.problem = "does not start";
        ::close(watch);
        return;
    }
    const qint64 pid = program.processId();
    std::int64_t opened = 0;
    const std::int64_t started = MonotonicNs();
    while (opened == 0 && MonotonicNs() - started < 20 * 1000000000LL) {
        if (HasThreadNamed(pid, "simulated-board"))
            opened = MonotonicNs();
        else
            ::usleep(200);
    }
    if (opened == 0) {
        run.problem = "no board opened";
    } else {
        QProcess find;
        find.setProcessEnvironment(env);
        find.start(QStringLiteral("xdotool"),
                   {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                    QStringLiteral("--pid"), QString::number(pid)});
        find.waitForFinished(10000);
        const QString window = QString::fromLatin1(find.readAllStandardOutput()).split(QLatin1Char('\n')).value(0);
        // Each run's window in a place of its own: a click goes to the window on top.
        // The first place is left free: every window appears there before it is moved.
        const QString x = QString::number((run.slot + 1) % kColumns * 320);
        const QString y = QString::number((run.slot + 1) / kColumns * 340);
        QProcess::execute(QStringLiteral("env"),
                          {QStringLiteral("DISPLAY=") + display, QStringLiteral("xdotool"),
                           QStringLiteral("windowmove"), QStringLiteral("--sync"), window, x, y,
                           QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(kMonitorX),
                           QString::number(kMonitorY), QStringLiteral("click"), QStringLiteral("1")});
        if (MonotonicNs() - opened > (kCrossingMs - 500) * 1000000LL)
            run.problem = "the monitor button was clicked too late";
    }

    const std::int64_t due = opened + (std::int64_t{kCrossingMs} + run.delayMs) * 1000000;
    std::vector<std::int64_t> writes;
    qint64 seen = 0;
    QFile file(out);
    while (run.problem.empty() && !run.ok && MonotonicNs() < due + 5 * 1000000000LL) {
        pollfd p{watch, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const std::int64_t at = MonotonicNs();
        char events[4096];
        while (::read(watch, events, sizeof events) > 0) {
        }
        if (!file.isOpen() && !file.open(QIODevice::ReadOnly))
            continue;
        const qint64 size = file.size();
        if (size <= seen)
            continue;
        writes.push_back(at);
        file.seek(seen);
        const QByteArray fresh = file.read(size - seen);
        seen += fresh.size();
        if (at > due - 2 * 1000000000LL && fresh.count('\0') != fresh.size()) {
            run.ok = true;
            run.lateMs = static_cast<double>(at - due) * 1e-6;
        }
    }
    if (!run.ok && run.problem.empty())
        run.problem = "no alarm heard";
    std::vector<double> gaps;
    for (std::size_t i = 1; i < writes.size(); ++i)
        gaps.push_back(static_cast<double>(writes[i] - writes[i - 1]) * 1e-6);
    run.bufferMs = SpreadOf(gaps).median;
    ::close(watch);
    program.terminate();
    if (!program.waitForFinished(5000))
        program.kill();
    program.waitForFinished(2000);
}

} // namespace

class ProgramRuns {
public:
    explicit ProgramRuns(const Options& options) : m_options(options) {}
    void Start()
    {
        m_xvfb.start(QStringLiteral("Xvfb"),
                     {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                      QStringLiteral("2560x2048x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!m_xvfb.waitForStarted(5000) || !m_xvfb.waitForReadyRead(10000)) {
            m_problem = "Xvfb does not start";
            return;
        }
        const QString display = QStringLiteral(":") + QString::fromLatin1(m_xvfb.readAllStandardOutput()).trimmed();
        std::vector<std::pair<std::string, std::string>> builds{{"this build", m_options.program}};
        if (!m_options.compareWith.empty())
            builds.emplace_back("compared build", m_options.compareWith);
        for (const auto& [label, path] : builds)
            for (int delay : m_options.delaysMs)
                for (int i = 0; i < kRunsPerDelay; ++i) {
                    auto run = std::make_unique<Run>();
                    run->label = label;
                    run->program = path;
                    run->delayMs = delay;
                    run->slot = static_cast<int>(m_runs.size());
                    m_runs.push_back(std::move(run));
                }
        for (auto& run : m_runs)
            m_threads.emplace_back([this, r = run.get(), display] { Measure(*r, m_options, display); });
    }
    void Finish()
    {
        for (auto& t : m_threads)
            t.join();
        m_xvfb.terminate();
        m_xvfb.waitForFinished(5000);
        std::printf("the whole program on SDL's disk driver (the alarm's first sample written, minus its due time):\n");
        if (!m_problem.empty()) {
            std::printf("  not measured: %s\n", m_problem.c_str());
            return;
        }
        std::printf("  %-15s %-6s %4s %9s %9s %9s   %s\n", "build", "delay", "runs", "min", "median", "max",
                    "(ms late; one SDL buffer, the target, is the time between the disk driver's writes)");
        for (std::size_t i = 0; i < m_runs.size(); i += kRunsPerDelay) {
            std::vector<double> late, buffer;
            std::string problems;
            for (std::size_t j = i; j < i + kRunsPerDelay; ++j) {
                if (m_runs[j]->ok) {
                    late.push_back(m_runs[j]->lateMs);
                    buffer.push_back(m_runs[j]->bufferMs);
                } else {
                    problems += " " + m_runs[j]->problem + ";";
                }
            }
            const Spread s = SpreadOf(late);
            std::printf("  %-15s %4d s %4zu %9.2f %9.2f %9.2f   buffer %.1f ms%s%s\n", m_runs[i]->label.c_str(),
                        m_runs[i]->delayMs / 1000, s.n, s.min, s.median, s.max, SpreadOf(buffer).median,
                        problems.empty() ? "" : "; not measured:", problems.c_str());
        }
    }

private:
    const Options m_options;
    QProcess m_xvfb;
    std::string m_problem;
    std::vector<std::unique_ptr<Run>> m_runs;
    std::vector<std::thread> m_threads;
};

ProgramRuns* StartProgramRuns(const Options& options)
{
    auto* runs = new ProgramRuns(options);
    runs->Start();
    return runs;
}

void FinishProgramRuns(ProgramRuns* runs)
{
    runs->Finish();
    delete runs;
}

} // namespace nimbrel::bench
