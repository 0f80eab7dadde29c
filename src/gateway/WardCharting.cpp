/*
 * Turns the station's picture of the ward into messages for the sink. On every station change
 * OnChanged passes each bed to Examine, which compares it with what m_tracked remembers and lets
 * Chart or Report enqueue only the differences. Timers then repeat the chart and the running
 * alerts until the bed's state ends them. Each enqueued builder holds copies of its data, so it
 * does not depend on the bed or on this object when it is run. m_tracked must be updated before
 * Chart or Report is called, since both read it.
 */
#include "gateway/WardCharting.h"

#include "gateway/MdcCodes.h"
#include "protocol/WardProtocol.h"

namespace nimbrel::gateway {

using station::Bed;
using station::Phase;

namespace {
// A drip monitor's rate is that of the last full minute: none before it.
constexpr std::int64_t kFirstRateMs = 60000;

// A lost bed does not count as monitoring even if its last state says so: going lost charts a
// closing message, and coming back starts a new monitoring period.
bool Monitoring(const Bed& bed)
{
    return !bed.retired && bed.reach != station::Reach::Closed && !bed.IsLost() && bed.state &&
           bed.state->phase == Phase::Monitoring;
}
} // namespace

// Members initialise in the header's order, so m_clock is already filled when m_station receives
// it, while the clock parameter is by then moved from. The registry and the sink are kept by
// reference and must outlive this object.
WardCharting::WardCharting(const QString& ward, ChartingSettings settings, const PatientRegistry& patients,
                           std::unique_ptr<IPanelTimers> stationTimers, std::unique_ptr<IPanelTimers> timers,
                           Clock clock, ChartSink& sink)
    : m_settings(std::move(settings)), m_patients(patients), m_clock(std::move(clock)), m_sink(sink),
      m_timers(std::move(timers)), m_station(ward, std::move(stationTimers), m_clock, *this)
{
    m_timers->SetHandler([this](int id) { OnTimer(id); });
    m_timers->SetTimer(kHeartbeatTimer, m_settings.heartbeatMs);
}

void WardCharting::OnChanged()
{
    for (const auto& [name, bed] : m_station.Beds())
        Examine(bed);
}

void WardCharting::Examine(const Bed& bed)
{
    // A bed seen for the first time gets an entry with everything off, so one already monitoring
    // or in alarm is reported at once as a start.
    Tracked& t = m_tracked[bed.name];
    const bool monitoring = Monitoring(bed);
    const std::optional<Phase> phase = bed.state ? std::optional(bed.state->phase) : std::nullopt;
    if (monitoring != t.monitoring) {
        if (monitoring && !t.monitoring) {
            t.monitoringSinceMs = m_clock();
            m_timers->SetTimer(TimerId(bed, kChartTimer), m_settings.chartIntervalMs);
        } else if (!monitoring) {
            m_timers->KillTimer(TimerId(bed, kChartTimer));
        }
        t.monitoring = monitoring;
        // Runs after t.monitoring is set because Chart reads it: the closing message carries the
        // volume but no rate.
        Chart(bed); // the change itself, and a bed that stops gets its last volume charted
    }
    t.phase = phase;

    const bool live = !bed.retired && bed.reach != station::Reach::Closed;
    // The order must match ConditionKind. A retired or closed bed makes all three false, which
    // ends its running conditions with an End message.
    const bool now[kConditionKinds] = {live && bed.alarm, live && bed.IsLost(), live && bed.silentBedside};
    bool any = false;
    for (int k = 0; k < kConditionKinds; ++k) {
        Condition& c = t.conditions[k];
        if (now[k] != c.on) {
            if (now[k]) {
                c.startMs = m_clock();
                // The running counter keeps two conditions apart that begin on the same bed in the
                // same millisecond.
                c.id = QStringLiteral("%1-%2-%3")
                           .arg(QString::fromUtf8(protocol::BedClientId(m_station.Ward(), bed.name)))
                           .arg(c.startMs)
                           .arg(++m_alerts);
            }
            c.on = now[k];
            // The End message still finds the id and start time of its Start, as they are replaced
            // only when the condition begins again.
            Report(bed, ConditionKind(k), c.on ? AlertPhase::Start : AlertPhase::End);
        }
        any = any || c.on;
    }
    const int continueId = TimerId(bed, kContinueTimer);
    // One timer serves all conditions of a bed and is not restarted while it runs, or frequent
    // changes would put off the repeat for ever. With 30 s, an alarm at 0 s and a loss at 20 s are
    // both repeated at 30 s.
    if (any && m_timers->RunningPeriod(continueId) < 0)
        m_timers->SetTimer(continueId, m_settings.continueMs);
    else if (!any)
        m_timers->KillTimer(continueId);
}

void WardCharting::OnTimer(int id)
{
    if (id == kHeartbeatTimer) {
        const std::int64_t now = m_clock();
        const BedPlace ward{m_settings.pointOfCare, {}, {}, m_settings.facility};
        m_sink.Enqueue(Profile::Pcd04, [=](const MessageHeader& h) { return BuildPcd04Heartbeat(h, ward, now); });
        return;
    }
    // Bed ids start above the heartbeat's 0: index 0 has 2 and 3, index 1 has 4 and 5.
    for (const auto& [name, bed] : m_station.Beds()) {
        if (TimerId(bed, kChartTimer) == id) {
            Chart(bed);
            return;
        }
        if (TimerId(bed, kContinueTimer) == id) {
            for (int k = 0; k < kConditionKinds; ++k)
                if (m_tracked[name].conditions[k].on)
                    Report(bed, ConditionKind(k), AlertPhase::Continue);
            return;
        }
    }
}

BedReport WardCharting::ReportOf(const Bed& bed) const
{
    // Room and patient are looked up for each message, so a change during an alert shows in its
    // later messages.
    return BedReport{BedPlace{m_settings.pointOfCare, m_patients.RoomOf(bed.name), bed.name, m_settings.facility},
                     m_patients.PatientAt(bed.name),
                     QString::fromUtf8(protocol::BedClientId(m_station.Ward(), bed.name))};
}

void WardCharting::Chart(const Bed& bed)
{
    const Tracked& t = m_tracked[bed.name];
    InfusionObservation o;
    o.timeMs = m_clock();
    o.infusedMl = bed.infusedMl;
    // A zero flow counts as a rate only after a full minute: at 20 s it is left out, at 60 s it is
    // sent as 0. A positive flow is sent at once.
    if (t.monitoring && bed.state && bed.state->mode == station::Mode::Drip &&
        (bed.state->flowMlH > 0 || o.timeMs - t.monitoringSinceMs >= kFirstRateMs))
        o.rateMlH = int(bed.state->flowMlH);
    const BedReport report = ReportOf(bed);
    m_sink.Enqueue(Profile::Pcd01, [=](const MessageHeader& h) { return BuildPcd01(h, report, o); });
}

void WardCharting::Report(const Bed& bed, ConditionKind kind, AlertPhase phase)
{
    const Condition& c = m_tracked[bed.name].conditions[kind];
    Alert a;
    a.id = c.id;
    a.phase = phase;
    a.startMs = c.startMs;
    a.timeMs = m_clock();
    switch (kind) {
    case kAlarm: {
        // Without a state the direction is unknown and the alarm is reported as high.
        const bool above = !bed.state || bed.state->alarmAbove;
        a.priority = AlertPriority::High;
        a.technical = false;
        a.eventCode = above ? mdc::kEvtHigh.code : mdc::kEvtLow.code;
        a.eventName = above ? mdc::kEvtHigh.name : mdc::kEvtLow.name;
        // The value and level are those at the time of this message, not those that started the
        // alarm.
        a.text = bed.state ? QStringLiteral("Bed %1: drip alarm, value %2 %3 level %4")
                                 .arg(bed.name)
                                 .arg(bed.state->value)
                                 .arg(above ? QStringLiteral("above") : QStringLiteral("below"))
                                 .arg(bed.state->level)
                           : QStringLiteral("Bed %1: drip alarm").arg(bed.name);
        break;
    }
    case kLost:
        a.priority = AlertPriority::Medium;
        a.technical = true;
        a.eventCode = mdc::kEvtCommLost.code;
        a.eventName = mdc::kEvtCommLost.name;
        a.text = QStringLiteral("Bed %1: bedside not heard").arg(bed.name);
        break;
    case kSilent:
    case kConditionKinds:
        a.priority = AlertPriority::Medium;
        a.technical = true;
        a.text = QStringLiteral("Bed %1: the bedside cannot sound its alarm").arg(bed.name);
        break;
    }
    const BedReport report = ReportOf(bed);
    m_sink.Enqueue(Profile::Pcd04, [=](const MessageHeader& h) { return BuildPcd04(h, report, a); });
}

} // namespace nimbrel::gateway
