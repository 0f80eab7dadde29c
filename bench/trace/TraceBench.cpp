// A one-hour trace of the watched input changing every millisecond (3.6
// million lines), written to a temporary folder, then started as the program
// starts it: the back end chosen from the environment, the board opened and
// its first event handed to a handler. Prints the time from the choice to the
// first event, and the process's resident size then, after a few seconds of
// replay, and at its peak.
#include "app/BoardSelection.h"
#include "backends/board/BoardLibrary.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

using namespace nimbrel;
using namespace nimbrel::phidget;

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<long> g_events{0};
std::atomic<Clock::rep> g_firstAt{0};

int OnSensor(CPhidgetInterfaceKitHandle, void*, int, int)
{
    if (g_events.fetch_add(1) == 0)
        g_firstAt.store(Clock::now().time_since_epoch().count());
    return 0;
}

// Resident size in MiB: "VmRSS" now, "VmHWM" the peak.
double StatusMiB(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

bool WriteTrace(const QString& path, long seconds)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    std::string chunk;
    for (long ms = 0; ms < seconds * 1000; ++ms) {
        // A drop every second, as a drip chamber gives, and noise that changes the value every millisecond.
        const long value = 300 + (ms % 1000 < 20 ? 400 : 0) + ms % 2;
        chunk += std::to_string(ms) + " sensor 0 " + std::to_string(value) + '\n';
        if (chunk.size() > (1 << 20)) {
            f.write(chunk.data(), static_cast<qint64>(chunk.size()));
            chunk.clear();
        }
    }
    f.write(chunk.data(), static_cast<qint64>(chunk.size()));
    return f.error() == QFile::NoError;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const long seconds = argc > 1 ? std::max(1L, std::atol(argv[1])) : 3600L;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hour.trace"));
    if (!WriteTrace(path, seconds)) {
        std::fprintf(stderr, "bench-trace: cannot write %s\n", qPrintable(path));
        return 1;
    }
    std::printf("bench-trace: %ld s of the watched input at 1 kHz, %ld lines, %.1f MiB, replayed by the simulated "
                "board\n",
                seconds, seconds * 1000, static_cast<double>(QFile(path).size()) / (1 << 20));
    std::printf("  resident before the start   %.1f MiB\n", StatusMiB("VmRSS"));

    qputenv("NIMBREL_BOARD", "sim");
    qputenv("NIMBREL_SIM_TRACE", path.toLocal8Bit());
    const auto start = Clock::now();
    BoardSelection selection = SelectBoardBackend();
    if (!selection.ok) {
        std::fprintf(stderr, "bench-trace: %s\n", qPrintable(selection.error));
        return 1;
    }
    const auto chosen = Clock::now();
    CPhidgetInterfaceKitHandle kit = nullptr;
    CPhidgetInterfaceKit_create(&kit);
    CPhidgetInterfaceKit_set_OnSensorChange_Handler(kit, &OnSensor, nullptr);
    CPhidget_open(AsPhidget(kit), -1);
    while (g_events.load() == 0 && Clock::now() - start < std::chrono::seconds(60))
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    const Clock::time_point first{Clock::duration{g_firstAt.load()}};
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::printf("  choice of the back end      %.1f ms (the trace opened and checked)\n", ms(chosen - start));
    std::printf("  start to the first event    %.1f ms (target < 100 ms)\n", ms(first - start));
    std::printf("  resident at the first event %.1f MiB\n", StatusMiB("VmRSS"));
    std::this_thread::sleep_for(std::chrono::seconds(3));
    std::printf("  after 3 s of replay         %.1f MiB resident, %ld events (target < 60 MiB)\n", StatusMiB("VmRSS"),
                g_events.load());
    std::printf("  peak resident               %.1f MiB\n", StatusMiB("VmHWM"));
    CPhidget_close(AsPhidget(kit));
    CPhidget_delete(AsPhidget(kit));
    return 0;
}
