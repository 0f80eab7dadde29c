// The whole program (CnimbrelApp: the frame, its menus, the panel, the SDL
// sound device on its dummy output) monitoring in drip mode while the
// simulated board's input changes every millisecond: a 1 kHz sample stream
// with a drop each second. The board runs on its own clock and the panel's
// timers on virtual time, both moved on in steps of 100 ms as fast as the
// program takes them, so an hour of monitoring takes well under a minute.
// The panel paints at the display's pace in real time meanwhile.
#include "AppBench.h"

#include "app/MainFrm.h"
#include "app/nimbrelApp.h"
#include "backends/audio/SdlWaveAudioDevice.h"
#include "backends/board/sim/SimulatedBoard.h"
#include "platform/OperatorMessages.h"
#include "support/VirtualTime.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <string>

namespace nimbrel::bench {

namespace {

constexpr std::int64_t kStepMs = 100;

// Input 0: a baseline that moves by a count or so every millisecond, so each
// millisecond is a new sample, and a drop (a rise over the alarm level) of
// 40 ms every second.
class KiloHertzDrops final : public InputGenerator {
public:
    int ValueAt(int index, std::int64_t ms, int manual) const override
    {
        if (index != 0)
            return manual;
        const int jitter = static_cast<int>(ms % 7);
        return (ms % 1000) < 40 ? 700 + jitter : 300 + jitter;
    }
};

// VmRSS and VmHWM of this process, in MiB.
std::pair<double, double> ResidentMiB()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    double rss = 0, hwm = 0;
    while (status >> key) {
        long kb = 0;
        if (key == "VmRSS:" && status >> kb)
            rss = kb / 1024.0;
        else if (key == "VmHWM:" && status >> kb)
            hwm = kb / 1024.0;
    }
    return {rss, hwm};
}

void WriteSettings(const QString& path)
{
    // port 0, level 500, drip mode, manual method, level 500, delta 0, delay 10 s, above, LED on, 20 drops/ml
    QByteArray bytes;
    for (std::int32_t v : {0, 500, 1, 0, 500, 0, 10, 0, 1, 20})
        for (int s = 0; s < 32; s += 8)
            bytes.append(static_cast<char>((static_cast<std::uint32_t>(v) >> s) & 0xFF));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

} // namespace

void MonitoringMemoryFigures(int simulatedMinutes)
{
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    QFile::copy(QStringLiteral(NIMBREL_ALARM_WAV), QStringLiteral("alarm.wav"));
    WriteSettings(QStringLiteral("nimbrel.dat"));

    SimulatedBoard::Options options;
    options.clock = BoardClock::Manual;
    options.tickMs = 1;
    SimulatedBoard board(options);
    board.Install();
    board.SetGenerator(std::make_shared<KiloHertzDrops>());

    VirtualClock clock;
    SdlWaveAudioDevice sound;
    AppServices services;
    services.panel.makeTimers = clock.Factory();
    services.panel.sound = &sound;
    const QString guard = dir.filePath(QStringLiteral("nimbrel.lock"));
    services.acquireGuard = [guard] { return InstanceGuard::AcquireFile(guard); };
    // A box (no sound output on this machine) is printed, not waited on.
    SetMessageSink([](const QString& message) { std::printf("monitoring memory: %s\n", qPrintable(message)); });
    CnimbrelApp app(std::move(services));
    if (!app.InitInstance()) {
        std::printf("monitoring memory: the program did not start\n");
        return;
    }
    CnimbrelView& panel = *app.MainFrame()->Panel();
    QCoreApplication::processEvents();
    panel.OnMonitor();
    const auto [startRss, startHwm] = ResidentMiB();

    std::printf("memory while monitoring a 1 kHz stream (simulated minutes; MiB):\n");
    std::printf("  %8s %10s %10s %12s %8s %10s\n", "minute", "VmRSS", "VmHWM", "samples", "paints", "ml/h");
    std::printf("  %8d %10.1f %10.1f %12d %8ld %10d\n", 0, startRss, startHwm, 0, panel.Paints(), panel.m_nFlowRate);
    QElapsedTimer wall;
    wall.start();
    const KiloHertzDrops stream;
    long followed = 0, steps = 0;
    const std::int64_t endMs = std::int64_t{simulatedMinutes} * 60000;
    for (std::int64_t t = kStepMs; t <= endMs; t += kStepMs) {
        board.AdvanceTo(t);
        panel.DeliverBoardEvents();
        QCoreApplication::processEvents();
        clock.Advance(kStepMs);
        // The sample of the step's last millisecond has reached the record.
        ++steps;
        followed += panel.m_nValue == stream.ValueAt(0, t, 0);
        const std::int64_t minute = t / 60000;
        if (t % 60000 == 0 && (minute <= 2 || minute % 10 == 0 || minute == simulatedMinutes || minute == 5)) {
            const auto [rss, hwm] = ResidentMiB();
            std::printf("  %8lld %10.1f %10.1f %12lld %8ld %10d\n", static_cast<long long>(minute), rss, hwm,
                        static_cast<long long>(t), panel.Paints(), panel.m_nFlowRate);
        }
    }
    const auto [endRss, endHwm] = ResidentMiB();
    std::printf("  %d simulated minutes (%lld samples) in %.1f s of real time; the record held the board's latest\n"
                "  sample after %ld of %ld steps; the flow rate reads 180 ml/h when every drop was counted\n",
                simulatedMinutes, static_cast<long long>(endMs), wall.elapsed() / 1000.0, followed, steps);
    std::printf("  resident memory grew by %.1f MiB from the first minute's start; peak %.1f MiB\n", endRss - startRss,
                endHwm);

    app.CloseMainWindow();
    app.DestroyMainWindow();
    app.ExitInstance();
    QDir::setCurrent(previous);
}

} // namespace nimbrel::bench
