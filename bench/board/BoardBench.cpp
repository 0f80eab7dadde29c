// Sensor events at 1 kHz on all eight inputs of the simulated board, for 10 s
// (or the seconds given), into a panel that monitors the watched input; with
// "phidget22" first, the same from the phidget22 back end over the fake
// library the tests build, its eight channels each reporting from a thread of
// its own at a data interval of 1 ms (then the figures include the fake's
// threads, as they would the vendor's). First
// with the panel on screen, as the program runs, then with it hidden, which
// leaves the board, the hand-over and the sample handling alone, then on
// screen again with only the watched input changing. Prints for
// each the process's CPU time per second of run and the latency from the
// board's call of the handler to OnSample, and the largest hand-over backlog.
//
// The latency is taken without touching the program: the watched input swings
// across the alarm level at every change, so every OnSample starts or stops
// the alarm-delay timer, and the panel's timers here note the time of that
// call. The value OnSample holds then names the board call it came from.
#include "support/BoardCallWatch.h"
#include "support/BoardTesting.h"
#include "support/LoadedFakeLibrary.h"

#include "app/BoardSelection.h"

#include "platform/QtPanelTimers.h"
#include "support/RecordingSoundDevice.h"

#include "res/Texts.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace nimbrel;
using namespace nimbrel::testing;

namespace {

std::int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double CpuSeconds(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// When the board called the handler with each value of the watched input.
std::array<std::atomic<std::int64_t>, kBoardMaxValue + 1> g_calledAt{};

// The panel's Qt timers, noting when OnSample starts or stops the alarm delay.
class StampingTimers final : public IPanelTimers {
public:
    StampingTimers(const CnimbrelView*& panel, bool& measuring, std::vector<double>& latenciesMs)
        : m_panel(panel), m_measuring(measuring), m_latencies(latenciesMs)
    {}
    void SetHandler(Handler handler) override { m_qt.SetHandler(std::move(handler)); }
    void SetTimer(int id, int periodMs) override
    {
        Stamp(id);
        m_qt.SetTimer(id, periodMs);
    }
    void KillTimer(int id) override
    {
        Stamp(id);
        m_qt.KillTimer(id);
    }
    int RunningPeriod(int id) const override { return m_qt.RunningPeriod(id); }

private:
    void Stamp(int id)
    {
        if (id != IDT_ALARM_DELAY || !m_measuring || !m_panel)
            return;
        const int value = m_panel->m_nValue;
        if (value < 0 || value > kBoardMaxValue)
            return;
        const std::int64_t called = g_calledAt[value].load(std::memory_order_relaxed);
        if (called != 0)
            m_latencies.push_back(static_cast<double>(NowNs() - called) * 1e-6);
    }
    QtPanelTimers m_qt;
    const CnimbrelView*& m_panel;
    bool& m_measuring;
    std::vector<double>& m_latencies;
};

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(at, v.size() - 1)];
}

// The sweep on the watched input only; the other seven stand still.
class WatchedOnlyGenerator final : public InputGenerator {
public:
    int ValueAt(int index, std::int64_t ms, int manual) const override
    {
        return index == 0 ? m_sweep.ValueAt(index, ms, manual) : manual;
    }

private:
    SweepGenerator m_sweep;
};

// Runs the event loop for `seconds` and prints what it cost.
// `handlerCpuNs`, when given, tells the CPU time spent so far in the back
// end's own handlers on the library's threads.
void Measure(const char* what, double seconds, const BoardCallWatch& watch, const CnimbrelView& panel, bool& measuring,
             std::vector<double>& latencies, const std::function<long long()>& handlerCpuNs)
{
    const long long handlerBefore = handlerCpuNs ? handlerCpuNs() : 0;
    latencies.clear();
    measuring = true;
    const long eventsBefore = watch.Sensors();
    const long wakesBefore = panel.HandOver().Wakes();
    const double cpuBefore = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double panelCpuBefore = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const auto wallBefore = std::chrono::steady_clock::now();
    QTimer::singleShot(static_cast<int>(seconds * 1000), Qt::PreciseTimer, qApp, &QCoreApplication::quit);
    qApp->exec();
    const double cpu = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuBefore;
    const double panelCpu = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - panelCpuBefore;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    const long events = watch.Sensors() - eventsBefore;
    const long wakes = panel.HandOver().Wakes() - wakesBefore;
    measuring = false;

    std::printf("  %s, %.2f s:\n", what, wall);
    std::printf("    sensor events          %ld (%.0f a second); the panel's thread woken by the hand-over %.0f "
                "times a second\n",
                events, events / wall, wakes / wall);
    std::printf("    CPU time               %.1f ms per second of run = %.2f %% of one core (target < 5 %%)\n",
                cpu / wall * 1000, cpu / wall * 100);
    std::printf("      the panel's thread   %.1f ms/s; the board's thread and the rest %.1f ms/s\n",
                panelCpu / wall * 1000, (cpu - panelCpu) / wall * 1000);
    if (handlerCpuNs) {
        std::printf("      of which the back end's handlers on the channels' threads (scale, filter, hand-over) "
                    "%.1f ms/s\n",
                    static_cast<double>(handlerCpuNs() - handlerBefore) * 1e-6 / wall);
    }
    std::printf("    board call -> OnSample median %.3f ms, p99 %.3f ms, max %.3f ms over %zu samples "
                "(target p99 < 2 ms)\n",
                Percentile(latencies, 0.5), Percentile(latencies, 0.99),
                latencies.empty() ? 0.0 : *std::max_element(latencies.begin(), latencies.end()), latencies.size());
}

// What this machine charges for a thread that only wakes every millisecond:
// the floor under any 1 kHz source, here paid by two threads, the board's and
// the panel's.
double BareWakeMsPerSecond(double seconds)
{
    std::mutex m;
    std::condition_variable cv;
    bool stop = false;
    double cpu = 0;
    std::thread t([&] {
        const double before = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        std::unique_lock lock(m);
        auto next = std::chrono::steady_clock::now();
        while (!stop) {
            next += std::chrono::milliseconds(1);
            cv.wait_until(lock, next, [&] { return stop; });
        }
        cpu = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - before;
    });
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    {
        std::lock_guard lock(m);
        stop = true;
    }
    cv.notify_all();
    t.join();
    return cpu / seconds * 1000;
}

// Draws the panel's texts once, so that loading the fonts, a cost of the
// first paint only, falls before the board is opened.
void LoadFonts()
{
    QImage image(64, 16, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.drawText(0, 12, text::Warning() + text::DripRatePrefix() + QStringLiteral("0123456789"));
}

// The board the bench drives: the simulated one, or the phidget22 back end
// over the fake library with every input streaming.
struct BenchBoard {
    std::unique_ptr<SimulatedBoard> simulated;
    const char* title = "";
    std::function<long long()> handlerCpuNs; // phidget22 only

    static BenchBoard Simulated()
    {
        BenchBoard b;
        SimulatedBoard::Options options;
        options.tickMs = 1;
        b.simulated = std::make_unique<SimulatedBoard>(options);
        b.simulated->SetGenerator(std::make_shared<SweepGenerator>());
        b.simulated->Install();
        b.title = "the simulated board, all 8 inputs changing every 1 ms";
        return b;
    }

    static BenchBoard Phidget22()
    {
        qputenv("NIMBREL_BOARD", "phidget22");
        const BoardSelection selection = SelectBoardBackend();
        if (selection.backendName != QLatin1String("phidget22"))
            qFatal("bench-board: the fake phidget22 library is not used: %s", qPrintable(selection.notice));
        void (*stream)(int) = nullptr;
        LoadedFakeLibrary("libphidget22.so.0").Find("fake22_stream", stream);
        stream(1);
        BenchBoard b;
        long long (*handlerCpu)() = nullptr;
        LoadedFakeLibrary("libphidget22.so.0").Find("fake22_handler_cpu_ns", handlerCpu);
        b.handlerCpuNs = handlerCpu;
        b.title = "the phidget22 back end over the fake library, 8 channel threads, a new ratio every 1 ms";
        return b;
    }
};

} // namespace

int main(int argc, char** argv)
{
    std::vector<const char*> args(argv + 1, argv + argc);
    const bool phidget22 = !args.empty() && std::strcmp(args.front(), "phidget22") == 0;
    if (phidget22) {
        args.erase(args.begin());
        // The loader reads its search path at the start: the bench starts
        // itself again with the fake library's folder on it.
        if (qEnvironmentVariable("LD_LIBRARY_PATH") != QLatin1String(FAKE22_DIR)) {
            qputenv("LD_LIBRARY_PATH", FAKE22_DIR);
            execv("/proc/self/exe", argv);
            qFatal("bench-board: cannot start itself again");
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const double seconds = !args.empty() ? std::max(1.0, std::atof(args.front())) : 10.0;
    LoadFonts();
    const double bareWake = BareWakeMsPerSecond(2.0); // before the board runs

    QTemporaryDir dir; // no settings file: the defaults
    QDir::setCurrent(dir.path());

    BenchBoard board = phidget22 ? BenchBoard::Phidget22() : BenchBoard::Simulated();
    BoardCallWatch& watch = BoardCallWatch::Install(phidget::CurrentBackend());
    watch.onSensor = [](int index, int value) {
        if (index == 0 && value >= 0 && value <= kBoardMaxValue)
            g_calledAt[value].store(NowNs(), std::memory_order_relaxed);
    };

    const CnimbrelView* panelSeen = nullptr;
    bool measuring = false;
    std::vector<double> latencies;
    latencies.reserve(static_cast<std::size_t>(seconds * 1100));
    const auto started = std::chrono::steady_clock::now();
    RecordingSoundDevice sound(
        [started] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                .count();
        },
        5000);
    PanelServices services;
    services.makeTimers = [&] { return std::make_unique<StampingTimers>(panelSeen, measuring, latencies); };
    services.sound = &sound;

    auto panel = std::make_unique<CnimbrelView>(services);
    panelSeen = panel.get();
    panel->m_nMode = MODE_DRIP;
    panel->m_nDirection = ALARM_ABOVE;
    panel->m_nAlarmLevel = 500;
    panel->m_nAlarmDelay = 10;
    panel->OnMonitor();
    panel->show();

    std::printf("bench-board: %s, into a monitoring panel\n", board.title);
    std::printf("  this machine: a thread that only wakes every 1 ms costs %.1f ms of CPU per second\n", bareWake);
    Measure("panel on screen", seconds, watch, *panel, measuring, latencies, board.handlerCpuNs);
    panel->hide();
    Measure("panel hidden (the board, the hand-over and OnSample alone)", seconds, watch, *panel, measuring, latencies,
            board.handlerCpuNs);
    if (board.simulated) {
        panel->show();
        board.simulated->SetGenerator(std::make_shared<WatchedOnlyGenerator>());
        Measure("panel on screen, only the watched input changing (target < 3 %)", seconds, watch, *panel, measuring,
                latencies, board.handlerCpuNs);
    }
    std::printf("  largest hand-over backlog %zu events over the whole run (bounded: what one wake-up of the "
                "panel's thread finds)\n",
                panel->HandOver().LargestBacklog());
    std::printf("  paints %ld; drops counted %d\n", panel->Paints(), panel->m_nDropCount);
    panel.reset();
    return 0;
}
