#include "station/StationApp.h"

#include "config/StationConfig.h"
#include "platform/QtPanelTimers.h"
#include "protocol/WardProtocol.h"
#include "res/StationTexts.h"
#include "station/AlarmPriorities.h"
#include "station/LinkProblemWords.h"
#include "station/LogView.h"
#include "station/OrderDialog.h"
#include "station/TrendWindow.h"

#include <QDateTime>
#include <QDir>
#include <QHostInfo>
#include <QInputDialog>

#include <cstdio>

namespace nimbrel::station {

namespace {

std::int64_t WallClock() { return QDateTime::currentMSecsSinceEpoch(); }

// How long the network thread waits for a received event's commit (one write
// of the log, well under a millisecond on a disk that answers). A disk that
// takes longer still gets the event (it stays pending), but the broker's
// acknowledgement no longer waits; after such a wait the next ones wait only
// kStalledKeepWaitMs until a commit is seen again, so a stuck disk cannot
// hold the link past its keepalive.
constexpr int kKeepWaitMs = 1000;
constexpr int kStalledKeepWaitMs = 20;

const char* SoundName(Sound s)
{
    switch (s) {
    case Sound::High:
        return "high";
    case Sound::Medium:
        return "medium";
    case Sound::Low:
        return "low";
    case Sound::None:
        break;
    }
    return "none";
}

} // namespace

StationApp::StationApp(const config::WardConfig& config, const QString& historyFolder, const QString& soundFolder)
    : m_ward(config.ward), m_report(qEnvironmentVariableIntValue("NIMBREL_STATION_REPORT") == 1)
{
    if (const QString why = m_history.Open(historyFolder); !why.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(station_text::HistoryUnusable().arg(historyFolder, why)));
    m_station = std::make_unique<WardStation>(config.ward, std::make_unique<QtPanelTimers>(), &WallClock, *this);
    m_station->WatchBridges(config::StationBridgeTopics(config));
    const config::DeviationTolerance deviation = config::StationDeviation(config);
    m_station->SetOrderTolerance({deviation.percent, deviation.minutes});
    for (const auto& [bed, bag] : m_history.Bags())
        m_station->RestoreBag(bed, bag);

    const QDir sounds(soundFolder);
    m_sound = std::make_unique<StationSound>(m_device, std::make_unique<QtPanelTimers>(),
                                             SoundFiles{sounds.filePath(QStringLiteral("alarm.wav")),
                                                        sounds.filePath(QStringLiteral("technical.wav")),
                                                        sounds.filePath(QStringLiteral("low.wav"))});
    m_window = std::make_unique<StationWindow>(*m_station);
    connect(m_window.get(), &StationWindow::pauseAsked, this,
            [this](const QString& bed) { m_station->PauseSound(bed); });
    connect(m_window.get(), &StationWindow::bagAsked, this, &StationApp::AskBag);
    connect(m_window.get(), &StationWindow::orderAsked, this,
            [this](const QString& bed) { OrderDialog::Ask(*m_station, bed, m_window.get()); });
    connect(m_window.get(), &StationWindow::trendAsked, this, &StationApp::OpenTrend);
    connect(m_window.get(), &StationWindow::logAsked, this, &StationApp::OpenLog);

    mqtt::MqttOptions options;
    options.broker = config.broker;
    options.clientId =
        config::StationClientId(config.ward, config::StationName(config, QHostInfo::localHostName(), historyFolder));
    options.persistentSession = true;
    options.keepaliveS = protocol::kKeepaliveS;
    m_client = std::make_unique<mqtt::MqttClient>(options);
    connect(m_client.get(), &mqtt::MqttClient::connected, this, [this] {
        m_window->SetLinkWhy({});
        m_station->OnLinkUp();
    });
    connect(m_client.get(), &mqtt::MqttClient::problem, this,
            [this](mqtt::LinkProblem cause) { m_window->SetLinkWhy(LinkProblemWords(cause)); });
    connect(m_client.get(), &mqtt::MqttClient::disconnected, this, [this] { m_station->OnLinkDown(); });
    connect(m_client.get(), &mqtt::MqttClient::notice, this,
            [](const QString& line) { std::fprintf(stderr, "%s\n", qPrintable(line)); });
    // Acknowledged means kept: a bed's event is in the history before the
    // broker hears that the station received it.
    m_client->SetMessageSink([this](const QByteArray& topic, const QByteArray& payload, bool retained) {
        KeepReceived(topic, payload, retained);
    });
    connect(m_client.get(), &mqtt::MqttClient::messageReceived, this,
            [this](const QByteArray& topic, const QByteArray& payload, bool retained) {
                m_station->OnMessage(QString::fromUtf8(topic), payload, retained);
            });
    for (const config::StationSubscription& s : config::StationSubscriptions(config))
        m_client->Subscribe(s.filter, s.qos);

    connect(&m_historyWatch, &QTimer::timeout, this, &StationApp::FollowHistoryFault);
    m_historyWatch.start(1000);
    connect(&m_thin, &QTimer::timeout, this, [this] { m_history.Thin(WallClock()); });
    m_thin.start(static_cast<int>(kHourMs));
    m_history.Thin(WallClock());
    connect(&m_trendReload, &QTimer::timeout, this, [this] {
        for (auto& [bed, window] : m_trends)
            if (window)
                window->Reload(WallClock());
    });
    m_trendReload.start(10000);
    FollowHistoryFault();
    ChooseSoundAgain();
    OnChanged();
}

StationApp::~StationApp()
{
    m_client->Stop(); // a subscriber leaves without a farewell: it has nothing to say
    m_sound->Want(Sound::None);
    m_history.Flush();
}

bool StationApp::Start() { return m_client->Start(); }

void StationApp::KeepReceived(const QByteArray& topic, const QByteArray& payload, bool retained)
{
    // A bed's event read as the station reads it; everything else (states,
    // refusals, a retained event, which is no bed's) is the window thread's
    // to judge and record.
    if (retained)
        return;
    const auto parts = protocol::ParseBedTopic(m_ward, QString::fromUtf8(topic));
    if (!parts || parts->kind != TopicKind::Event)
        return;
    const protocol::Read<BedEvent> read = protocol::ReadEvent(payload);
    const auto* event = std::get_if<BedEvent>(&read);
    if (!event)
        return;
    const bool kept =
        m_history.KeepReceived(parts->bed, *event, WallClock(), m_keepStalled ? kStalledKeepWaitMs : kKeepWaitMs);
    m_keepStalled = !kept;
}

QString StationApp::ServeWeb(const config::StationWeb& settings)
{
    m_web = std::make_unique<web::WebFeed>(*m_station, settings, &WallClock);
    QString why = m_web->Start();
    if (!why.isEmpty()) {
        // The nurses at the desk see it: their phones will get nothing.
        m_web.reset();
        m_webFault = why;
        ShowStationFaults();
        if (m_report)
            std::fprintf(stderr, "station: web fault %s\n", qPrintable(why));
    } else if (m_report) {
        std::fprintf(stderr, "station: web %u\n", unsigned{m_web->Port()});
    }
    std::fflush(stderr);
    return why;
}

void StationApp::OnRecord(const Record& r)
{
    m_history.Record(r);
    ChooseSoundAgain();
    if (m_report) {
        std::fprintf(stderr, "station: record %s %s %s\n", qPrintable(r.kind),
                     qPrintable(r.bed.isEmpty() ? QStringLiteral("-") : r.bed), qPrintable(r.detail.left(200)));
        std::fflush(stderr);
    }
}

void StationApp::OnTrend(const QString& bed, const TrendPoint& point) { m_history.Trend(bed, point); }

void StationApp::OnBag(const QString& bed, const Bag& bag) { m_history.Bag(bed, bag); }

void StationApp::OnBedChanged(const QString& bed)
{
    if (m_report && !m_reportedBeds.contains(bed)) {
        m_reportedBeds.insert(bed);
        std::fprintf(stderr, "station: bed %s\n", qPrintable(bed));
    }
    m_window->BedChanged(bed);
}

void StationApp::OnBedForgotten(const QString& bed)
{
    m_reportedBeds.remove(bed);
    m_window->BedForgotten(bed);
}

void StationApp::OnChanged()
{
    // A change the station did not record (a heartbeat, a trend) leaves the
    // sound as it is; whatever else the sound depends on calls ChooseSoundAgain.
    m_window->ScheduleRefresh();
    if (m_web)
        m_web->WardChanged();
}

void StationApp::ChooseSoundAgain()
{
    if (m_soundQueued)
        return;
    m_soundQueued = true;
    QMetaObject::invokeMethod(this, &StationApp::FollowSound, Qt::QueuedConnection);
}

void StationApp::FollowSound()
{
    m_soundQueued = false;
    Sound wanted = m_station->SoundWanted();
    // The history not kept is an alarm of the station's own.
    wanted = std::max(wanted, SignalOf(StationPriority(false, false, !m_historyFault.isEmpty())).sound);
    m_sound->Want(wanted);
    if (m_report && wanted != m_lastSound) {
        std::fprintf(stderr, "station: sound %s\n", SoundName(wanted));
        std::fflush(stderr);
    }
    m_lastSound = wanted;
}

void StationApp::FollowHistoryFault()
{
    const QString fault = m_history.Fault();
    if (fault == m_historyFault)
        return;
    m_historyFault = fault;
    std::fprintf(
        stderr, "%s\n",
        qPrintable(fault.isEmpty() ? station_text::HistoryBackLine() : station_text::HistoryFaultLine().arg(fault)));
    if (m_report) {
        std::fprintf(
            stderr, "station: %s\n",
            qPrintable(fault.isEmpty() ? QStringLiteral("history kept") : QStringLiteral("history fault ") + fault));
        std::fflush(stderr);
    }
    ShowStationFaults();
    ChooseSoundAgain();
}

void StationApp::ShowStationFaults()
{
    QStringList faults;
    if (!m_historyFault.isEmpty())
        faults << station_text::HistoryFault().arg(m_historyFault);
    if (!m_webFault.isEmpty())
        faults << station_text::WebNotServed().arg(m_webFault);
    m_window->SetStationFault(faults.join(u'\n'));
}

void StationApp::AskBag(const QString& bed)
{
    const auto it = m_station->Beds().find(bed);
    const double now = it == m_station->Beds().end() ? 0 : it->second.bag.bagMl;
    // The dialog's own, not the static helper: its buttons say what they do in the station's words.
    QInputDialog ask(m_window.get());
    ask.setWindowTitle(station_text::BagTitle().arg(bed));
    ask.setLabelText(station_text::BagPrompt());
    ask.setInputMode(QInputDialog::DoubleInput);
    ask.setDoubleRange(0, 5000);
    ask.setDoubleDecimals(0);
    ask.setDoubleValue(now > 0 ? now : 500);
    ask.setOkButtonText(station_text::BagOk());
    ask.setCancelButtonText(station_text::BagCancel());
    if (ask.exec() == QDialog::Accepted)
        m_station->SetBag(bed, ask.doubleValue());
}

void StationApp::OpenTrend(const QString& bed)
{
    QPointer<TrendWindow>& window = m_trends[bed];
    m_history.Flush(); // the chart reads what the station has heard until now
    if (!window)
        window = new TrendWindow(m_history, bed, WallClock(), m_window.get());
    else
        window->Reload(WallClock());
    window->show();
    window->raise();
}

void StationApp::OpenLog()
{
    m_history.Flush();
    QStringList beds;
    for (const auto& [name, bed] : m_station->Beds())
        beds << name;
    auto* view = new LogView(m_history, beds, WallClock(), m_window.get());
    view->show();
}

} // namespace nimbrel::station
