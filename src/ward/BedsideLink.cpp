#include "ward/BedsideLink.h"

#include "backends/mqtt/WardTopics.h"
#include "monitor/MonitorRecord.h"
#include "res/Texts.h"

namespace nimbrel::ward {

namespace {
constexpr int kTickTimer = 1;
// A tick that comes very late (a suspended machine) does not replay every second it missed.
constexpr std::int64_t kMaxTrendCatchUpMs = 10 * mqtt::kTrendPeriodMs;
} // namespace

BedsideLink::BedsideLink(const CnimbrelView& view, IWardPublisher& out, Identity identity,
                         std::unique_ptr<IPanelTimers> timers, Clock utcNowMs)
    : m_view(view),
      m_out(out),
      m_id(std::move(identity)),
      m_timers(std::move(timers)),
      m_now(std::move(utcNowMs)),
      m_queue(mqtt::kQueueCapacity)
{
    m_last = TakePicture(m_view);
    if (m_last.state == STATE_MONITORING)
        OpenTrend(m_now(), m_last);
    m_timers->SetHandler([this](int) { Tick(); });
    m_timers->SetTimer(kTickTimer, kTickMs);
}

mqtt::MqttMessage BedsideLink::Will() const
{
    return {mqtt::BedTopic(m_id.ward, m_id.bed, mqtt::kStatus), StatusWill(m_id.session), mqtt::kQosStatus, true};
}

mqtt::MqttMessage BedsideLink::Farewell() const
{
    return {mqtt::BedTopic(m_id.ward, m_id.bed, mqtt::kStatus), StatusShutdown(m_id.session, m_now()),
            mqtt::kQosStatus, true};
}

void BedsideLink::OnHandled(PanelHandler handler)
{
    const BedsidePicture cur = TakePicture(m_view);
    const BedsidePicture& prev = m_last;
    const std::int64_t now = m_now();

    if (cur.attached != prev.attached)
        Event(cur.attached ? mqtt::event::kBoardAttached : mqtt::event::kBoardDetached, BoardFields(cur), now);

    const bool started = prev.state != STATE_MONITORING && cur.state == STATE_MONITORING;
    const bool stopped = prev.state == STATE_MONITORING && cur.state != STATE_MONITORING;
    if (started) {
        Event(mqtt::event::kMonitoringStarted, MonitoringStartedFields(cur), now);
        OpenTrend(now, cur);
    }
    if (m_trendOpen) {
        if (handler == PanelHandler::Sample) {
            m_trend.min = m_trend.samples == 0 ? cur.value : std::min(m_trend.min, cur.value);
            m_trend.max = m_trend.samples == 0 ? cur.value : std::max(m_trend.max, cur.value);
            ++m_trend.samples;
        }
        m_trend.last = cur.value;
        m_trend.level = cur.level;
        if (m_trend.drops) {
            // The count starts again each minute and at each start of monitoring.
            const std::int32_t added = cur.drops >= prev.drops ? cur.drops - prev.drops : cur.drops;
            *m_trend.drops += added;
        }
    }

    if (!prev.alarm && cur.alarm)
        Event(mqtt::event::kAlarmRaised, AlarmRaisedFields(cur), now);
    if (prev.alarm && !cur.alarm) {
        const char* cause = cur.state == STATE_MONITORING ? mqtt::value::kValueReturned : mqtt::value::kMonitoringStopped;
        Event(mqtt::event::kAlarmCleared, AlarmClearedFields(cur, cause), now);
    }
    if (stopped) {
        CloseTrend(now);
        Event(mqtt::event::kMonitoringStopped, MonitoringStoppedFields(cur), now);
    }

    const bool instantCalibration =
        handler == PanelHandler::Calibrate && cur.method == CALIB_REFERENCE && cur.mode == MODE_SURFACE;
    if (instantCalibration || (prev.state == STATE_CALIBRATING && cur.state == STATE_IDLE))
        Event(mqtt::event::kCalibrated, CalibratedFields(cur), now);

    if (handler == PanelHandler::Settings && !SameSettings(prev, cur))
        Event(mqtt::event::kSettingsChanged, SettingsFields(cur), now);
    if (handler == PanelHandler::SettingsSaved)
        Event(mqtt::event::kSettingsSaved, SettingsFields(cur), now);

    if (!SameApartFromValue(prev, cur))
        m_stateDirty = true;
    m_last = cur;
}

void BedsideLink::Tick()
{
    const std::int64_t now = m_now();
    if (m_trendOpen) {
        if (now - m_trendStart > kMaxTrendCatchUpMs)
            m_trendStart = now - mqtt::kTrendPeriodMs;
        while (now - m_trendStart >= mqtt::kTrendPeriodMs)
            CloseTrend(m_trendStart + mqtt::kTrendPeriodMs);
    }
    if (m_online && ((m_stateDirty && now - m_lastStateTs >= mqtt::kStateMinIntervalMs) ||
                     now - m_lastStateTs >= mqtt::kHeartbeatMs))
        PublishState(now);
}

void BedsideLink::OpenTrend(std::int64_t now, const BedsidePicture& p)
{
    m_trendOpen = true;
    m_trendStart = now;
    m_trend = TrendSecond{};
    m_trend.min = m_trend.max = m_trend.last = p.value;
    m_trend.level = p.level;
    if (p.mode == MODE_DRIP)
        m_trend.drops = 0;
}

// Sends the second (or the part of it) that ends at `end` and starts the next one.
void BedsideLink::CloseTrend(std::int64_t end)
{
    m_trend.end = end;
    m_trend.periodMs = static_cast<int>(end - m_trendStart);
    if (m_trend.periodMs > 0)
        Send(mqtt::kTrend, TrendMessage(m_id.session, m_trend), mqtt::kQosTrend, false, Weight::Trend);
    const bool monitoring = m_last.state == STATE_MONITORING && m_view.m_nState == STATE_MONITORING;
    m_trendOpen = false;
    if (monitoring) {
        BedsidePicture p = m_last;
        p.value = m_trend.last;
        OpenTrend(end, p);
    }
}

void BedsideLink::Event(const char* kind, const QJsonObject& fields, std::int64_t now)
{
    const bool alarm = qstrcmp(kind, mqtt::event::kAlarmRaised) == 0 || qstrcmp(kind, mqtt::event::kAlarmCleared) == 0;
    Send(mqtt::kEvent, EventMessage(m_id.session, ++m_eventSeq, now, kind, fields), mqtt::kQosEvent, false,
         alarm ? Weight::Alarm : Weight::Event);
}

void BedsideLink::Send(const char* topicKind, QByteArray payload, int qos, bool retain, Weight weight)
{
    mqtt::MqttMessage message{mqtt::BedTopic(m_id.ward, m_id.bed, topicKind), std::move(payload), qos, retain};
    if (m_online && m_queue.Empty() && m_out.Publish(message))
        return;
    if (!m_queue.Push({std::move(message), weight}) && !m_queueFullReported) {
        m_queueFullReported = true;
        if (m_notice)
            m_notice(text::WardQueueFull().arg(mqtt::kQueueCapacity));
    }
}

void BedsideLink::PublishState(std::int64_t now)
{
    const mqtt::MqttMessage message{mqtt::BedTopic(m_id.ward, m_id.bed, mqtt::kState),
                                    StateMessage(m_id.session, m_stateSeq + 1, now, TakePicture(m_view)),
                                    mqtt::kQosState, true};
    if (!m_out.Publish(message))
        return; // the picture of the moment goes out on the next connect
    ++m_stateSeq;
    m_lastStateTs = now;
    m_stateDirty = false;
}

void BedsideLink::Flush()
{
    while (!m_queue.Empty()) {
        if (!m_out.Publish(m_queue.Front().message))
            return;
        m_queue.PopFront();
    }
}

void BedsideLink::OnConnected()
{
    m_online = true;
    m_queueFullReported = false;
    m_out.Publish({mqtt::BedTopic(m_id.ward, m_id.bed, mqtt::kStatus), StatusOnline(m_id.session, m_now()),
                   mqtt::kQosStatus, true});
    Flush();
    PublishState(m_now());
}

void BedsideLink::OnDisconnected() { m_online = false; }

} // namespace nimbrel::ward
