// Feeds 1,000,000 samples of the watched input through the board layer's
// thread into a monitoring panel on screen, and prints how fast they are
// handled, the largest hand-over backlog and how often the panel painted.
#include "monitor/nimbrelView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <thread>

using namespace nimbrel;
using namespace nimbrel::phidget;

namespace {

// A board that does nothing but hold its sensor handler for the feeder thread.
std::atomic<SensorChangeHandlerFn> g_sensor{nullptr};
std::atomic<void*> g_sensorCtx{nullptr};
// Only its address is used: it gives Create a non-null handle to return, and nothing reads what it
// holds.
char g_handle;

int Create(CPhidgetInterfaceKitHandle* h)
{
    *h = reinterpret_cast<CPhidgetInterfaceKitHandle>(&g_handle);
    return 0;
}
int SetAttach(CPhidgetHandle, AttachHandlerFn, void*) { return 0; }
int SetError(CPhidgetHandle, ErrorHandlerFn, void*) { return 0; }
int SetSensor(CPhidgetInterfaceKitHandle, SensorChangeHandlerFn f, void* ctx)
{
    // The context is stored before the handler, so a thread that loads a non-null handler and then
    // the context finds the one that belongs to it.
    g_sensorCtx = ctx;
    g_sensor = f;
    return 0;
}
int Open(CPhidgetHandle, int) { return 0; }
int Wait(CPhidgetHandle, int) { return 0; }
int Output(CPhidgetInterfaceKitHandle, int, int) { return 0; }
int Close(CPhidgetHandle) { return 0; }
int Delete(CPhidgetHandle) { return 0; }
// The entries are positional. SetAttach fills two neighbouring slots, which works because both
// take the same handler type and are ignored here.
const BoardBackend kFeeder = {"bench", Create, SetAttach, SetAttach, SetError, SetSensor,
                              Open,    Wait,   Output,    Close,     Delete};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Chosen before the panel is built, so that the handler it registers lands in SetSensor above.
    UseBackend(&kFeeder);

    constexpr int kSamples = 1'000'000;
    PanelServices services; // the program's Qt timers, no sound
    CnimbrelView panel(services);
    panel.show();
    panel.m_nMode = MODE_DRIP;
    // The level lies between the two values fed, 400 and 600, so the input crosses it at every
    // sample.
    panel.m_nAlarmLevel = 500;
    panel.m_nAlarmDelay = 10;
    panel.OnMonitor();
    QApplication::processEvents();

    // Read after the pending events are processed, so paints already done while showing the panel
    // stay out of the figure.
    const long paintsBefore = panel.Paints();
    QElapsedTimer clock;
    std::atomic<bool> fed{false};
    std::thread feeder;
    // Runs once exec() is turning, so the clock leaves out the set-up; it starts before the thread
    // that feeds.
    QTimer::singleShot(0, [&] {
        clock.start();
        feeder = std::thread([&] {
            auto handler = g_sensor.load();
            void* ctx = g_sensorCtx.load();
            auto handle = reinterpret_cast<CPhidgetInterfaceKitHandle>(&g_handle);
            for (int i = 0; i < kSamples; ++i)
                handler(handle, ctx, 0, (i & 1) ? 400 : 600); // every pair is one drop
            // Set after the last handler call returns, so no sample can be added once this reads
            // true.
            fed = true;
        });
    });
    QTimer poll;
    qint64 doneAtNs = 0;
    // An empty queue alone proves nothing, as it may be empty before or between samples; fed is
    // therefore tested first.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (fed && panel.HandOver().Pending() == 0) {
            doneAtNs = clock.nsecsElapsed();
            app.quit();
        }
    });
    poll.start(1);
    app.exec();
    feeder.join();

    const double seconds = double(doneAtNs) / 1e9;
    const long paints = panel.Paints() - paintsBefore;
    std::printf("samples fed:            %d\n", kSamples);
    std::printf("drops counted:          %d (expected %d)\n", panel.m_nDropCount, kSamples / 2);
    std::printf("elapsed:                %.3f s\n", seconds);
    std::printf("samples handled/s:      %.0f\n", kSamples / seconds);
    std::printf("largest hand-over queue: %zu events\n", panel.HandOver().LargestBacklog());
    std::printf("repaint requests:       %ld\n", panel.RepaintRequests());
    std::printf("paints:                 %ld (%.1f per second)\n", paints, paints / seconds);
    // The 1,000,000 samples make 500,000 pairs; any other drop count gives exit status 1.
    return panel.m_nDropCount == kSamples / 2 ? 0 : 1;
}
