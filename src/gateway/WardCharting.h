#pragma once
// What the hospital hears of the ward: the station's picture of the ward
// (WardStation, the same rules a station's nurse sees) turned into messages
// of the two profiles, with no network.
//   PCD-01: for each monitoring bed, one at every change of its phase and
//           every chart interval while it monitors (a last one when it stops);
//   PCD-04: for each alarm condition of a bed, one at its start, one every
//           continue interval while it lasts and one at its end, all with the
//           alert id given at its start. A bed's alarm is physiological and of
//           high priority; a lost bed and a silent bedside are technical, of
//           medium priority. A heartbeat every heartbeat interval.
// The messages go to a sink that makes one copy per endpoint taking the profile.
#include "gateway/PatientRegistry.h"
#include "gateway/PcdMessages.h"
#include "platform/PanelTimers.h"
#include "station/WardStation.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace nimbrel::gateway {

enum class Profile { Pcd01, Pcd04 };

class ChartSink {
public:
    virtual ~ChartSink() = default;
    // build makes the message for one endpoint's header (its receiver, its control id).
    virtual void Enqueue(Profile profile, const std::function<QByteArray(const MessageHeader&)>& build) = 0;
};

struct ChartingSettings {
    QString facility;    // PV1-3.4
    QString pointOfCare; // PV1-3.1
    int chartIntervalMs = 60000;
    int continueMs = 30000;
    int heartbeatMs = 60000;
};

class WardCharting final : public station::StationListener {
public:
    using Clock = station::WardStation::Clock;

    WardCharting(const QString& ward, ChartingSettings settings, const PatientRegistry& patients,
                 std::unique_ptr<IPanelTimers> stationTimers, std::unique_ptr<IPanelTimers> timers, Clock clock,
                 ChartSink& sink);

    station::WardStation& Station() { return m_station; }

    // StationListener
    void OnRecord(const station::Record&) override {}
    void OnTrend(const QString&, const station::TrendPoint&) override {}
    void OnBag(const QString&, const station::Bag&) override {}
    void OnChanged() override;

private:
    struct Condition {
        bool on = false;
        QString id;
        std::int64_t startMs = 0;
    };
    enum ConditionKind { kAlarm, kLost, kSilent, kConditionKinds };
    struct Tracked {
        bool monitoring = false;
        std::optional<station::Phase> phase;
        std::int64_t monitoringSinceMs = 0;
        Condition conditions[kConditionKinds];
    };
    enum TimerKind { kChartTimer, kContinueTimer, kTimerKinds };
    static constexpr int kHeartbeatTimer = 0;
    static int TimerId(const station::Bed& bed, TimerKind kind) { return (bed.index + 1) * kTimerKinds + kind; }

    void Examine(const station::Bed& bed);
    void OnTimer(int id);
    void Chart(const station::Bed& bed);
    void Report(const station::Bed& bed, ConditionKind kind, AlertPhase phase);
    BedReport ReportOf(const station::Bed& bed) const;

    ChartingSettings m_settings;
    const PatientRegistry& m_patients;
    Clock m_clock;
    ChartSink& m_sink;
    std::unique_ptr<IPanelTimers> m_timers;
    station::WardStation m_station;
    std::map<QString, Tracked> m_tracked;
    std::int64_t m_alerts = 0;
};

} // namespace nimbrel::gateway
