// Starts the program (its test build, with the guard in the bench's folder) again and again and times each start from
// the exec to the line the program writes right after its first paint (NIMBREL_REPORT_PAINT), then ends it with
// SIGTERM. Headless (offscreen), with the SDL dummy audio output and the shipped alarm.wav, so the sound really opens.
#include "AppBench.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <vector>

namespace nimbrel::bench {

namespace {

constexpr int kRuns = 15;

struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> env;
};

// One start; the ms to the first paint, or -1.
double TimeOneStart(const Case& c, const QString& workDir, const QString& trace)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    env.insert(QStringLiteral("NIMBREL_REPORT_PAINT"), QStringLiteral("1"));
    env.insert(QStringLiteral("NIMBREL_MESSAGES"), QStringLiteral("stderr"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), workDir); // for Qt; the guard ignores it
    env.insert(QStringLiteral("NIMBREL_TEST_GUARD_DIR"), workDir);
    env.insert(QStringLiteral("NIMBREL_SIM_TRACE"), trace); // the simulated board without its window
    for (const auto& [k, v] : c.env)
        env.insert(QString::fromLatin1(k), QString::fromLatin1(v));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(workDir);
    p.setReadChannel(QProcess::StandardError); // the program's report comes on stderr

    QElapsedTimer clock;
    clock.start();
    p.start(QStringLiteral(NIMBREL_PROGRAM), QStringList{});
    QByteArray err;
    double ms = -1;
    while (clock.elapsed() < 20000 && p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(50);
        err += p.readAllStandardError();
        if (err.contains("nimbrel: first paint")) {
            ms = clock.nsecsElapsed() / 1e6;
            break;
        }
    }
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    p.waitForFinished(20000);
    return ms;
}

} // namespace

void FirstPaintFigures()
{
    QTemporaryDir dir;
    QFile::copy(QStringLiteral(NIMBREL_ALARM_WAV), dir.filePath(QStringLiteral("alarm.wav")));
    const QString trace = dir.filePath(QStringLiteral("empty.trace"));
    QFile(trace).open(QIODevice::WriteOnly);

    const Case cases[] = {
        {"board attached (sim)", {{"NIMBREL_BOARD", "sim"}}},
        {"no board, full 500 ms wait (sim, detached)", {{"NIMBREL_BOARD", "sim"}, {"NIMBREL_SIM_ATTACHED", "0"}}},
        {"no board back end (none, no wait)", {{"NIMBREL_BOARD", "none"}}},
    };
    std::printf("exec to first paint of the panel, %d starts each (ms):\n", kRuns);
    TimeOneStart(cases[0], dir.path(), trace); // warms the file cache
    for (const Case& c : cases) {
        std::vector<double> t;
        for (int i = 0; i < kRuns; ++i)
            t.push_back(TimeOneStart(c, dir.path(), trace));
        std::sort(t.begin(), t.end());
        std::printf("  %-45s median %7.1f  min %7.1f  max %7.1f%s\n", c.name, t[t.size() / 2], t.front(), t.back(),
                    t.front() < 0 ? "  (a start did not paint)" : "");
    }
    std::printf("  (\"none\" answers the wait for the board at once; a missing board is the detached\n"
                "   simulated board, whose wait runs its full 500 ms as the vendor's library does)\n");
}

} // namespace nimbrel::bench
