#pragma once
// The station put together: the broker link (a subscriber that only reads),
// the ward's picture and its alarm rules, the history, the sounds and the
// windows. Every bed event is committed to the history on the broker
// client's thread before the broker is told it was received, and every
// record before the window hears of the change. The sound follows the alarms: it is chosen again after
// every change the station recorded, once the messages that came together
// are all taken, so that a ward of thousands falling silent at once is
// looked over once, not once per bed.
//
// With NIMBREL_STATION_REPORT=1 each record is told on stderr once it is
// committed ("station: record KIND BED DETAIL"), and each change of sound
// ("station: sound none|low|medium|high"), each bed when it first appears
// ("station: bed NAME") and each tile's first red paint of an alarm
// ("station: tile red NAME MS"), and each change of the history's fault
// ("station: history fault REASON", "station: history kept"): the process
// tests and the load generator read them.
#include "backends/audio/SdlWaveAudioDevice.h"
#include "backends/mqtt/MqttClient.h"
#include "config/WardConfig.h"
#include "station/StationHistory.h"
#include "station/StationSound.h"
#include "station/StationWindow.h"
#include "station/WardStation.h"
#include "station/web/WebFeed.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <memory>

namespace nimbrel::station {

class TrendWindow;

class StationApp final : public QObject, public StationListener {
    Q_OBJECT
public:
    // `soundFolder` holds alarm.wav, technical.wav and low.wav.
    StationApp(const config::WardConfig& config, const QString& historyFolder, const QString& soundFolder);
    ~StationApp() override;

    StationWindow& Window() { return *m_window; }
    // Starts the link; false when the client cannot be made (told on stderr).
    bool Start();
    // Serves the ward to the nurses' browsers too; why not, in words, or empty.
    // The station goes on without it: the web is a secondary means of alarm.
    QString ServeWeb(const config::StationWeb& settings);

    void OnRecord(const Record& r) override;
    void OnTrend(const QString& bed, const TrendPoint& point) override;
    void OnBag(const QString& bed, const Bag& bag) override;
    void OnBedChanged(const QString& bed) override;
    void OnBedForgotten(const QString& bed) override;
    void OnChanged() override;

private:
    // The sound is chosen again once the messages that came together are taken.
    void ChooseSoundAgain();
    void FollowSound();
    // On the broker client's thread: a bed's event committed before its acknowledgement.
    void KeepReceived(const QByteArray& topic, const QByteArray& payload, bool retained);
    void AskBag(const QString& bed);
    void OpenTrend(const QString& bed);
    void OpenLog();
    // The history's fault follows on screen and in the sound, once a second.
    void FollowHistoryFault();
    // The station's own faults in the banner: its history, its web.
    void ShowStationFaults();

    QString m_ward;
    StationHistory m_history;
    bool m_keepStalled = false; // the broker client's thread's: the last received event's commit was not seen
    std::unique_ptr<WardStation> m_station;
    SdlWaveAudioDevice m_device;
    std::unique_ptr<StationSound> m_sound;
    std::unique_ptr<StationWindow> m_window;
    std::unique_ptr<mqtt::MqttClient> m_client;
    std::unique_ptr<web::WebFeed> m_web;
    QTimer m_historyWatch; // the history's fault, once a second
    QString m_historyFault;
    QString m_webFault; // why the ward's page is not served, when asked for
    QTimer m_thin;      // the history's retention, every hour
    QTimer m_trendReload;
    std::map<QString, QPointer<TrendWindow>> m_trends;
    bool m_report = false;
    QSet<QString> m_reportedBeds;
    Sound m_lastSound = Sound::None;
    // Every change of a bed's or the link's alarm, and every pause, is
    // recorded: a record is what asks for the sound to be chosen again.
    bool m_soundQueued = false;
};

} // namespace nimbrel::station
