/*
 * Publishes the traffic of many simulated bedsides through one mosquitto client and notes when
 * each alarm went out, so that a reader can time the answer. Birth announces the beds and seeds a
 * queue ordered by due time; Tick, called over and over, pops what is due and hands it to Take,
 * which publishes and queues the next turn. Bursts bypasses that queue for states and trends and
 * runs on a counter of seconds instead. Birth must come before the first Tick, since it sets the
 * queue and both next times.
 */
#include "WardLoad.h"

#include "protocol/Encoder.h"
#include "protocol/WardProtocol.h"

#include <mosquitto.h>

#include <QDateTime>

#include <algorithm>

namespace nimbrel::bench {

namespace {

constexpr int kVisibleBeds = 40; // eight across, five down: the tiles a 1920 × 1080 screen shows
constexpr int kMeanAlarmGapMs = 250;
constexpr int kAlarmHoldMs = 3000;
// 5000 ms / 1000 ms gives 5 groups, so each bed still sends one state per heartbeat period.
constexpr int kBurstGroups = protocol::kHeartbeatMs / protocol::kTrendPeriodMs;

// The alarm flag decides on which side of the level 500 the value lies: 700 in alarm, 420
// otherwise.
protocol::BedsidePicture Picture(Play play, bool alarm)
{
    const bool monitoring = play != Play::Idle;
    return {.mode = protocol::Mode::Drip,
            .state = monitoring ? protocol::Phase::Monitoring : protocol::Phase::Idle,
            .value = alarm ? 700 : 420,
            .level = 500,
            .delayS = 5,
            .armed = monitoring,
            .alarm = alarm,
            .flowMlH = 120,
            .drops = 40,
            .dropsPerMl = 20,
            .attached = true,
            .soundReady = true,
            .status1 = {},
            .status2 = {}};
}

} // namespace

WardLoad::WardLoad(QString ward, int beds, Play play, int port)
    : m_ward(std::move(ward)), m_beds(beds), m_play(play), m_speaking(beds),
      m_session(QDateTime::currentMSecsSinceEpoch()), m_bed(static_cast<std::size_t>(beds))
{
    m_mosq = mosquitto_new("nimbrel-bench-load", true, nullptr);
    if (!m_mosq)
        return;
    // Without it an alarm waits on Nagle's algorithm behind the last small publish.
    mosquitto_int_option(m_mosq, MOSQ_OPT_TCP_NODELAY, 1);
    // The network thread started here does the sending, so Tick's caller need not run a mosquitto
    // loop.
    if (mosquitto_connect(m_mosq, "127.0.0.1", port, 30) == MOSQ_ERR_SUCCESS)
        m_ok = mosquitto_loop_start(m_mosq) == MOSQ_ERR_SUCCESS;
}

WardLoad::~WardLoad()
{
    if (m_mosq) {
        // The disconnect comes first because it lets the network thread end; the unforced stop
        // then waits for that thread, and only after it may the client be freed.
        mosquitto_disconnect(m_mosq);
        mosquitto_loop_stop(m_mosq, false);
        mosquitto_destroy(m_mosq);
    }
}

// Padding keeps name order equal to number order up to 9999: bed 7 is "0007", so beds 0 to 39 are
// the first forty by name.
QString WardLoad::BedName(int bed) { return QStringLiteral("%1").arg(bed, 4, 10, QLatin1Char('0')); }

void WardLoad::Send(int bed, const char* kind, const QByteArray& payload, int qos, bool retain)
{
    const QByteArray topic = protocol::BedTopic(m_ward, BedName(bed), kind);
    mosquitto_publish(m_mosq, nullptr, topic.constData(), static_cast<int>(payload.size()), payload.constData(), qos,
                      retain);
}

void WardLoad::State(int bed, std::int64_t now)
{
    Bed& b = m_bed[static_cast<std::size_t>(bed)];
    Send(bed, protocol::kState, protocol::StateMessage(m_session, ++b.stateSeq, now, Picture(m_play, b.alarm)),
         protocol::kQosState, true);
}

void WardLoad::Trend(int bed, std::int64_t now)
{
    const protocol::TrendSecond t{.end = now,
                                  .periodMs = protocol::kTrendPeriodMs,
                                  .samples = 1000,
                                  .min = 400,
                                  .max = 440,
                                  .last = 420,
                                  .level = 500,
                                  .drops = 1};
    Send(bed, protocol::kTrend, protocol::TrendMessage(m_session, t), protocol::kQosTrend, false);
}

void WardLoad::Alarm(int bed, bool on, std::int64_t now)
{
    Bed& b = m_bed[static_cast<std::size_t>(bed)];
    // Set before State below, which reads the flag for its picture.
    b.alarm = on;
    const protocol::BedsidePicture p = Picture(m_play, on);
    const QByteArray event =
        on ? protocol::EventMessage(m_session, ++b.eventSeq, now, protocol::event::kAlarmRaised,
                                    protocol::AlarmRaisedFields(p))
           : protocol::EventMessage(m_session, ++b.eventSeq, now, protocol::event::kAlarmCleared,
                                    protocol::AlarmClearedFields(p, protocol::Cause::ValueReturned));
    Send(bed, protocol::kEvent, event, protocol::kQosEvent, false);
    State(bed, now);
    if (on) {
        // Keyed by bed, so a new alarm replaces the time of one whose red tile was never seen.
        m_raised[BedName(bed)] = now;
        m_due.push({now + kAlarmHoldMs, bed, kAlarmEnd});
    }
}

void WardLoad::Birth()
{
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    std::uniform_int_distribution<std::int64_t> heartbeat(0, protocol::kHeartbeatMs - 1);
    std::uniform_int_distribution<std::int64_t> second(0, protocol::kTrendPeriodMs - 1);
    for (int i = 0; i < m_beds; ++i) {
        Send(i, protocol::kStatus, protocol::StatusOnline(m_session, now), protocol::kQosStatus, true);
        State(i, now);
        if (m_play == Play::Bursts)
            continue; // the tops of the seconds drive them all
        m_due.push({now + heartbeat(m_random), i, kHeartbeat});
        if (m_play == Play::Independent)
            m_due.push({now + second(m_random), i, kTrend});
    }
    m_nextSecond = now + protocol::kTrendPeriodMs;
    m_nextAlarm = now;
}

void WardLoad::SilenceAllBut(int beds, std::int64_t now)
{
    // The full burst goes out before the count shrinks; the other way round, the beds about to
    // fall silent would miss their last state.
    for (int i = 0; i < m_speaking; ++i)
        State(i, now);
    m_speaking = beds;
}

void WardLoad::Take(const Due& due, std::int64_t now)
{
    switch (due.kind) {
    case kHeartbeat:
        if (due.bed < m_speaking)
            State(due.bed, now);
        // Counted from the due time, not from now, so a late Tick causes no drift: due at 10000
        // and handled at 10007, the next is still 15000. Silent beds keep their turns but publish
        // nothing.
        m_due.push({due.at + protocol::kHeartbeatMs, due.bed, kHeartbeat});
        break;
    case kTrend:
        if (due.bed < m_speaking)
            Trend(due.bed, now);
        m_due.push({due.at + protocol::kTrendPeriodMs, due.bed, kTrend});
        break;
    case kAlarmEnd:
        Alarm(due.bed, false, now);
        break;
    }
}

void WardLoad::Tick(std::int64_t now, bool alarms)
{
    while (!m_due.empty() && m_due.top().at <= now) {
        // Copied before the pop, because top() returns a reference into the queue.
        const Due due = m_due.top();
        m_due.pop();
        Take(due, now);
    }
    if (m_play == Play::Bursts && now >= m_nextSecond) {
        const std::int64_t second = m_nextSecond / protocol::kTrendPeriodMs;
        m_nextSecond += protocol::kTrendPeriodMs;
        for (int i = 0; i < m_speaking; ++i) {
            Trend(i, now);
            // With second 7, bed 3 sends its state (10 % 5 is 0), and again at second 12.
            if ((second + i) % kBurstGroups == 0)
                State(i, now);
        }
    }
    if (!alarms || m_play == Play::Idle || now < m_nextAlarm)
        return;
    // Exponential gaps make alarms arrive independently of each other, 250 ms apart on average.
    // The gap is drawn before the bed is chosen, so a bed already in alarm uses up the turn.
    std::exponential_distribution<double> gap(1.0 / kMeanAlarmGapMs);
    m_nextAlarm = now + static_cast<std::int64_t>(gap(m_random));
    const int bed = static_cast<int>(m_random() % static_cast<unsigned>(std::min(m_speaking, kVisibleBeds)));
    if (!m_bed[static_cast<std::size_t>(bed)].alarm)
        Alarm(bed, true, now);
}

} // namespace nimbrel::bench
