/*
 * Turns changes in the panel's record into ward messages by comparing a fresh picture with the one
 * kept from the handler before. OnHandled derives the events and feeds the running trend, while
 * Tick closes trend periods and paces the state message. Events and trends pass through Send,
 * which publishes or queues them; status and state skip the queue, being retained messages of
 * which the latest replaces the one before. A new connection announces the bed, drains the queue
 * and then sends the current state.
 */
#include "ward/BedsideLink.h"

#include "monitor/MonitorRecord.h"
#include "protocol/WardProtocol.h"
#include "res/Texts.h"

#include <QDateTime>

#include <chrono>

namespace nimbrel::ward {

namespace {
constexpr int kTickTimer = 1;
// A tick that comes very late (a suspended machine) does not replay every second it missed.
constexpr std::int64_t kMaxTrendCatchUpMs = 10 * protocol::kTrendPeriodMs;
} // namespace

BedsideLink::Clocks BedsideLink::SystemClocks()
{
    return {[] { return QDateTime::currentMSecsSinceEpoch(); },
            [] {
                using namespace std::chrono;
                return std::int64_t{duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count()};
            }};
}

BedsideLink::BedsideLink(const CnimbrelView& view, IWardPublisher& out, Identity identity,
                         std::unique_ptr<IPanelTimers> timers, Clocks clocks)
    : m_view(view), m_out(out), m_id(std::move(identity)), m_timers(std::move(timers)), m_clocks(std::move(clocks)),
      m_queue(protocol::kQueueCapacity)
{
    // This picture is the baseline for the first comparison, so a record that is already
    // monitoring gets a trend here but no started event.
    m_last = TakePicture(m_view);
    if (m_last.state == protocol::Phase::Monitoring)
        OpenTrend(m_clocks.monotonicMs(), m_last);
    m_timers->SetHandler([this](int) { Tick(); });
    m_timers->SetTimer(kTickTimer, kTickMs);
}

mqtt::MqttMessage BedsideLink::Will(const Identity& id)
{
    // The broker holds this text from the connect on and publishes it later by itself, so it is
    // given no time of its own.
    return {protocol::BedTopic(id.ward, id.bed, protocol::kStatus), protocol::StatusWill(id.session),
            protocol::kQosStatus, true};
}

mqtt::MqttMessage BedsideLink::Farewell() const
{
    return {protocol::BedTopic(m_id.ward, m_id.bed, protocol::kStatus),
            protocol::StatusShutdown(m_id.session, m_clocks.utcMs()), protocol::kQosStatus, true};
}

void BedsideLink::OnHandled(PanelHandler handler)
{
    const protocol::BedsidePicture cur = TakePicture(m_view);
    // A reference, not a copy: m_last may be overwritten only after the last comparison below.
    const protocol::BedsidePicture& prev = m_last;
    const std::int64_t ts = m_clocks.utcMs();        // what the events say
    const std::int64_t now = m_clocks.monotonicMs(); // where the trend's second is

    if (cur.attached != prev.attached)
        Event(cur.attached ? protocol::event::kBoardAttached : protocol::event::kBoardDetached,
              protocol::BoardFields(cur), ts);

    const bool started = prev.state != protocol::Phase::Monitoring && cur.state == protocol::Phase::Monitoring;
    const bool stopped = prev.state == protocol::Phase::Monitoring && cur.state != protocol::Phase::Monitoring;
    if (started) {
        Event(protocol::event::kMonitoringStarted, protocol::MonitoringStartedFields(cur), ts);
        OpenTrend(now, cur);
    }
    // Runs after OpenTrend, so the handler that starts monitoring already counts towards the first
    // period.
    if (m_trendOpen) {
        if (handler == PanelHandler::Sample) {
            // The first sample replaces the value OpenTrend put into min and max; a period without
            // samples keeps that value.
            m_trend.min = m_trend.samples == 0 ? cur.value : std::min(m_trend.min, cur.value);
            m_trend.max = m_trend.samples == 0 ? cur.value : std::max(m_trend.max, cur.value);
            ++m_trend.samples;
        }
        m_trend.last = cur.value;
        m_trend.level = cur.level;
        // Only drip mode has a count here. From 58 to 60 adds 2; from 58 to 1 the count has
        // restarted, so the whole 1 is added.
        if (m_trend.drops) {
            // The count starts again each minute and at each start of monitoring.
            const std::int32_t added = cur.drops >= prev.drops ? cur.drops - prev.drops : cur.drops;
            *m_trend.drops += added;
        }
    }

    if (!prev.alarm && cur.alarm) {
        ++m_alarmsRaised;
        Event(protocol::event::kAlarmRaised, protocol::AlarmRaisedFields(cur), ts);
    }
    if (prev.alarm && !cur.alarm) {
        // The state after the handler decides the cause. A stop that ends an alarm therefore sends
        // the cleared event with MonitoringStopped first and the stopped event after it.
        const protocol::Cause cause = cur.state == protocol::Phase::Monitoring ? protocol::Cause::ValueReturned
                                                                               : protocol::Cause::MonitoringStopped;
        Event(protocol::event::kAlarmCleared, protocol::AlarmClearedFields(cur, cause), ts);
    }
    if (stopped) {
        CloseTrend(now);
        Event(protocol::event::kMonitoringStopped, protocol::MonitoringStoppedFields(cur), ts);
    }

    // A reference calibration of a surface is reported from its handler alone; the others are
    // reported when Calibrating gives way to Idle. One condition joins both cases, so a handler
    // sends at most one such event.
    const bool instantCalibration = handler == PanelHandler::Calibrate && cur.method == protocol::Method::Reference &&
                                    cur.mode == protocol::Mode::Surface;
    if (instantCalibration || (prev.state == protocol::Phase::Calibrating && cur.state == protocol::Phase::Idle))
        Event(protocol::event::kCalibrated, protocol::CalibratedFields(cur), ts);

    // A change is reported only when a setting differs, but a save is reported even if nothing
    // does.
    if (handler == PanelHandler::Settings && !protocol::SameSettings(prev, cur))
        Event(protocol::event::kSettingsChanged, protocol::SettingsFields(cur), ts);
    if (handler == PanelHandler::SettingsSaved)
        Event(protocol::event::kSettingsSaved, protocol::SettingsFields(cur), ts);

    // Only marks the state; Tick sends it once the minimum interval has passed, so a burst of
    // handlers ends in one message.
    if (!protocol::SameApartFromValue(prev, cur))
        m_stateDirty = true;
    m_last = cur;
}

void BedsideLink::Tick()
{
    const std::int64_t now = m_clocks.monotonicMs();
    if (m_trendOpen) {
        // More than ten periods behind, the start moves to one period before now, so a single
        // trend goes out instead of the backlog.
        if (now - m_trendStart > kMaxTrendCatchUpMs)
            m_trendStart = now - protocol::kTrendPeriodMs;
        // Periods close on their own boundaries, not at the time of the tick. During monitoring,
        // 3.4 elapsed periods give three trends and leave 0.4 in the open one.
        while (now - m_trendStart >= protocol::kTrendPeriodMs)
            CloseTrend(m_trendStart + protocol::kTrendPeriodMs);
    }
    // With no state sent yet the heartbeat counts as due. A refused publish leaves m_lastStateAt
    // alone, so the next tick tries again.
    const std::int64_t sinceState = m_lastStateAt ? now - *m_lastStateAt : protocol::kHeartbeatMs;
    if (m_online &&
        ((m_stateDirty && sinceState >= protocol::kStateMinIntervalMs) || sinceState >= protocol::kHeartbeatMs))
        PublishState();
}

// With the wall clock at 1000000, the monotonic clock at 5400 and `at` 5000, the moment lies 400
// ms back and the result is 999600.
std::int64_t BedsideLink::UtcAt(std::int64_t at) const { return m_clocks.utcMs() - (m_clocks.monotonicMs() - at); }

void BedsideLink::OpenTrend(std::int64_t start, const protocol::BedsidePicture& p)
{
    m_trendOpen = true;
    m_trendStart = start;
    m_trend = protocol::TrendSecond{};
    m_trend.min = m_trend.max = m_trend.last = p.value;
    m_trend.level = p.level;
    if (p.mode == protocol::Mode::Drip)
        m_trend.drops = 0;
}

// Sends the second (or the part of it) that ends at `end` and starts the next one.
void BedsideLink::CloseTrend(std::int64_t end)
{
    m_trend.end = UtcAt(end);
    m_trend.periodMs = static_cast<int>(end - m_trendStart);
    // A stop in the same millisecond in which the period opened has nothing to tell and sends no
    // message.
    if (m_trend.periodMs > 0)
        Send(protocol::kTrend, protocol::TrendMessage(m_id.session, m_trend), protocol::kQosTrend, false,
             Weight::Trend);
    // While OnHandled runs, m_last is still the picture from before the handler. On a stop it says
    // monitoring but the record no longer does, so both are asked and no new period opens.
    const bool monitoring = m_last.state == protocol::Phase::Monitoring && m_view.m_nState == STATE_MONITORING;
    m_trendOpen = false;
    if (monitoring) {
        protocol::BedsidePicture p = m_last;
        p.value = m_trend.last;
        OpenTrend(end, p);
    }
}

void BedsideLink::Event(const char* kind, const QJsonObject& fields, std::int64_t ts)
{
    const bool alarm =
        qstrcmp(kind, protocol::event::kAlarmRaised) == 0 || qstrcmp(kind, protocol::event::kAlarmCleared) == 0;
    // The number goes up even when the message is queued and later dropped, so a lost event shows
    // as a gap in the sequence.
    Send(protocol::kEvent, protocol::EventMessage(m_id.session, ++m_eventSeq, ts, kind, fields), protocol::kQosEvent,
         false, alarm ? Weight::Alarm : Weight::Event);
}

void BedsideLink::Send(const char* topicKind, QByteArray payload, int qos, bool retain, Weight weight)
{
    mqtt::MqttMessage message{protocol::BedTopic(m_id.ward, m_id.bed, topicKind), std::move(payload), qos, retain};
    // Publishes directly only when nothing is waiting; otherwise this message would overtake older
    // ones in the queue.
    if (m_online && m_queue.Empty() && m_out.Publish(message))
        return;
    // The notice is given once for a full queue and can come again only after the next connect.
    if (!m_queue.Push({std::move(message), weight}) && !m_queueFullReported) {
        m_queueFullReported = true;
        if (m_notice)
            m_notice(text::WardQueueFull().arg(protocol::kQueueCapacity));
    }
}

void BedsideLink::PublishState()
{
    protocol::BedsidePicture picture = TakePicture(m_view);
    // TakePicture does not fill this count; the link keeps it across handlers.
    picture.alarmsRaised = m_alarmsRaised;
    const mqtt::MqttMessage message{protocol::BedTopic(m_id.ward, m_id.bed, protocol::kState),
                                    protocol::StateMessage(m_id.session, m_stateSeq + 1, m_clocks.utcMs(), picture),
                                    protocol::kQosState, true};
    // The number, the time and the dirty flag move only after a successful handover, so a refused
    // state uses up no sequence number.
    if (!m_out.Publish(message))
        return; // the picture of the moment goes out on the next connect
    ++m_stateSeq;
    m_lastStateAt = m_clocks.monotonicMs();
    m_stateDirty = false;
}

void BedsideLink::Flush()
{
    while (!m_queue.Empty()) {
        // The front is removed only once it is handed over, so a refusal halfway keeps it and the
        // order of the rest.
        if (!m_out.Publish(m_queue.Front().message))
            return;
        m_queue.PopFront();
    }
}

void BedsideLink::OnConnected()
{
    m_online = true;
    m_queueFullReported = false;
    // The online status goes first and replaces the retained lost or shutdown one; the backlog
    // follows, and then a state that waits for neither the dirty flag nor the pace.
    m_out.Publish({protocol::BedTopic(m_id.ward, m_id.bed, protocol::kStatus),
                   protocol::StatusOnline(m_id.session, m_clocks.utcMs()), protocol::kQosStatus, true});
    Flush();
    PublishState();
}

void BedsideLink::OnDisconnected() { m_online = false; }

} // namespace nimbrel::ward
