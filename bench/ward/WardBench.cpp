// The ward link's cost at the bedside, against a real broker on loopback that
// the benchmark starts itself:
//  - the process's CPU time per second while a monitoring panel takes 1,000
//    samples a second, first without the link, then with it (state, trend
//    and heartbeat going out), in one run;
//  - the time from the alarm being raised at the panel to its alarm_raised
//    event reaching a subscriber through the broker (median, p99).
// Usage: bench-ward [SECONDS_PER_CPU_RUN] [ALARMS]
#include "platform/QtPanelTimers.h"
#include "protocol/WardProtocol.h"
#include "support/PanelFixture.h"
#include "support/TestBroker.h"
#include "ward/BedsideLink.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

using namespace nimbrel;
using namespace nimbrel::testing;

namespace {

// port, level, mode, method, manual level, delta, delay, direction, LED, drops per ml:
// a surface with its alarm at once above 640
const std::initializer_list<std::int32_t> kSettings{0, 640, 0, 0, 640, 50, 0, 0, 1, 15};

double CpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

std::int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Feeds 1,000 samples a second for `seconds` (ten every 10 ms, as a busy
// board's hand-over delivers them), a slow swing that stays below the alarm level.
double CpuPerSecondFeeding(CnimbrelView& panel, int seconds)
{
    QElapsedTimer wall;
    QTimer feeder;
    feeder.setTimerType(Qt::PreciseTimer);
    long fed = 0;
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        const long due = wall.elapsed(); // one sample per ms of wall time
        for (; fed < due; ++fed)
            panel.OnSample(static_cast<std::int32_t>(300 + (fed / 7) % 200));
        if (wall.elapsed() >= seconds * 1000L)
            QCoreApplication::exit(0);
    });
    const double cpu0 = CpuSeconds();
    wall.start();
    feeder.start(10);
    QCoreApplication::exec();
    const double cpu = CpuSeconds() - cpu0;
    const double wallS = static_cast<double>(wall.elapsed()) / 1000.0;
    std::printf("    %ld samples in %.2f s\n", fed, wallS);
    return cpu / wallS;
}

bool WaitUntil(const std::function<bool()>& done, int boundMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > boundMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[i];
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int alarms = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;

    QTemporaryDir brokerDir;
    TestBroker broker(brokerDir.path());
    QString error;
    if (!broker.Start(&error)) {
        std::fprintf(stderr, "bench-ward: %s\n", qPrintable(error));
        return 1;
    }

    PanelFixture f;
    f.WriteSettings(SettingsBytes(kSettings));
    PanelServices services;
    services.sound = &f.Sound();
    f.panel = std::make_unique<CnimbrelView>(services); // the program's Qt timers
    CnimbrelView& panel = *f.panel;
    panel.OnMonitor();

    std::printf("CPU of the bedside process at 1,000 samples/s, monitoring, %d s each:\n", seconds);
    const double off = CpuPerSecondFeeding(panel, seconds);
    std::printf("  link off: %.2f ms CPU per s (%.1f %% of a core)\n", off * 1000, off * 100);

    const std::int64_t session = QDateTime::currentMSecsSinceEpoch();
    mqtt::MqttOptions options;
    options.broker.addresses = {{QStringLiteral("127.0.0.1"), broker.Port()}};
    options.clientId = protocol::BedClientId("bench", "1");
    options.will =
        mqtt::MqttMessage{protocol::BedTopic("bench", "1", protocol::kStatus), protocol::StatusWill(session), 1, true};
    mqtt::MqttClient client(options);
    ward::ClientPublisher publisher(client);
    ward::BedsideLink link(panel, publisher, {"bench", "1", session}, std::make_unique<QtPanelTimers>(),
                           ward::BedsideLink::SystemClocks());

    std::int64_t raisedAt = 0;
    panel.SetHandlerObserver([&](PanelHandler h) {
        if (panel.m_bAlarmOn == 1 && raisedAt == 0)
            raisedAt = NowNs(); // the record holds the alarm: the link has not yet looked
        link.OnHandled(h);
    });
    QObject::connect(&client, &mqtt::MqttClient::connected, [&] { link.OnConnected(); });
    QObject::connect(&client, &mqtt::MqttClient::disconnected, [&] { link.OnDisconnected(); });

    client.Start();
    if (!WaitUntil([&] { return client.IsConnected(); }, 10000)) {
        std::fprintf(stderr, "bench-ward: the link does not connect\n");
        return 1;
    }
    const double on = CpuPerSecondFeeding(panel, seconds);
    std::printf("  link on:  %.2f ms CPU per s (%.1f %% of a core), %+.2f ms per s for the link\n", on * 1000, on * 100,
                (on - off) * 1000);

    // The station's side: another client of the same broker.
    mqtt::MqttOptions stationOptions = options;
    stationOptions.clientId = "bench-station";
    stationOptions.will.reset();
    stationOptions.persistentSession = false;
    mqtt::MqttClient station(stationOptions);
    std::vector<double> latenciesMs;
    bool received = false;
    QObject::connect(&station, &mqtt::MqttClient::messageReceived,
                     [&](const QByteArray&, const QByteArray& payload, bool) {
                         if (QJsonDocument::fromJson(payload).object().value("kind") ==
                             QLatin1String(protocol::event::kAlarmRaised)) {
                             latenciesMs.push_back(static_cast<double>(NowNs() - raisedAt) / 1e6);
                             received = true;
                         }
                     });
    station.Subscribe(protocol::BedTopic("bench", "1", protocol::kEvent), 1);
    station.Start();
    if (!WaitUntil([&] { return station.IsConnected(); }, 10000)) {
        std::fprintf(stderr, "bench-ward: the subscriber does not connect\n");
        return 1;
    }
    QThread::msleep(200); // its subscription is made

    std::printf("Alarm raised -> alarm_raised event at a subscriber through the loopback broker, %d alarms:\n", alarms);
    for (int i = 0; i < alarms; ++i) {
        raisedAt = 0;
        received = false;
        panel.OnSample(700); // the delay is 0: the alarm is raised at the timer's first turn
        if (!WaitUntil([&] { return received; }, 5000)) {
            std::printf("  alarm %d: no event within 5 s\n", i + 1);
            return 1;
        }
        panel.OnSample(300);
    }
    std::printf("  median %.3f ms, p99 %.3f ms, max %.3f ms\n", Percentile(latenciesMs, 0.5),
                Percentile(latenciesMs, 0.99), *std::max_element(latenciesMs.begin(), latenciesMs.end()));
    panel.SetHandlerObserver({});
    client.Stop(link.Farewell());
    station.Stop();
    return 0;
}
