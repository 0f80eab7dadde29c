/*
 * Builds the JSON payloads a bed sends. Each complete message starts from Header, with the schema
 * and session, and leaves through Bytes as compact JSON. The functions ending in Fields return
 * only what belongs to one kind of event, and EventMessage merges that with the header, sequence
 * number and time. The record's numbers are turned into words on the way, with a fallback word for
 * a number that has no name.
 */
#include "ward/WardMessages.h"

#include "backends/mqtt/WardTopics.h"
#include "monitor/MonitorRecord.h"

#include <QJsonDocument>

namespace nimbrel::ward {

namespace f = mqtt::field;

namespace {
QJsonObject Header(std::int64_t session)
{
    QJsonObject o;
    o[f::kSchema] = mqtt::kSchema;
    o[f::kSession] = static_cast<qint64>(session);
    return o;
}

QByteArray Bytes(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// std::int64_t is `long` on some platforms, where QJsonValue's constructors would be ambiguous;
// the cast to qint64 picks one.
QJsonValue Int(std::int64_t v) { return static_cast<qint64>(v); }
} // namespace

// A damaged settings file may hold any number: it is named as the nearest
// meaning the panel gives it (a mode other than drip watches a surface, and so on).
const char* ModeName(std::int32_t mode) { return mode == MODE_DRIP ? "drip" : "surface"; }

const char* StateName(std::int32_t state)
{
    switch (state) {
    case STATE_CALIBRATING:
        return "calibrating";
    case STATE_MONITORING:
        return "monitoring";
    default:
        return "idle";
    }
}

const char* MethodName(std::int32_t method)
{
    switch (method) {
    case CALIB_REFERENCE:
        return "reference";
    case CALIB_MEASURED:
        return "measured";
    default:
        return "manual";
    }
}

const char* DirectionName(std::int32_t direction) { return direction == ALARM_BELOW ? "below" : "above"; }

QByteArray StatusOnline(std::int64_t session, std::int64_t ts)
{
    QJsonObject o = Header(session);
    o[f::kOnline] = true;
    o[f::kTs] = Int(ts);
    return Bytes(o);
}

// Has no time, because the broker publishes it at a moment the bed cannot know when the text is
// made.
QByteArray StatusWill(std::int64_t session)
{
    QJsonObject o = Header(session);
    o[f::kOnline] = false;
    o[f::kReason] = mqtt::value::kReasonLost;
    return Bytes(o);
}

// Says offline as the will does; the reason tells a planned end from a lost connection, and here
// the time is known.
QByteArray StatusShutdown(std::int64_t session, std::int64_t ts)
{
    QJsonObject o = Header(session);
    o[f::kOnline] = false;
    o[f::kReason] = mqtt::value::kReasonShutdown;
    o[f::kTs] = Int(ts);
    return Bytes(o);
}

// The whole picture except manualLevel and delta, which only SettingsFields carries.
QByteArray StateMessage(std::int64_t session, std::int64_t seq, std::int64_t ts, const BedsidePicture& p)
{
    QJsonObject o = Header(session);
    o[f::kSeq] = Int(seq);
    o[f::kTs] = Int(ts);
    o[f::kMode] = ModeName(p.mode);
    o[f::kState] = StateName(p.state);
    o[f::kMethod] = MethodName(p.method);
    o[f::kInput] = p.input;
    o[f::kValue] = p.value;
    o[f::kLevel] = p.level;
    o[f::kDirection] = DirectionName(p.direction);
    o[f::kDelayS] = p.delayS;
    o[f::kArmed] = p.armed;
    o[f::kAlarm] = p.alarm;
    o[f::kFlowMlH] = p.flowMlH;
    o[f::kDrops] = p.drops;
    o[f::kDropsPerMl] = p.dropsPerMl;
    o[f::kAttached] = p.attached;
    o[f::kSoundReady] = p.soundReady;
    o[f::kLed] = p.led;
    o[f::kStatus1] = p.status1;
    o[f::kStatus2] = p.status2;
    return Bytes(o);
}

// Takes the level, direction and delay along with the value, so the event can be understood
// without a state message beside it.
QJsonObject AlarmRaisedFields(const BedsidePicture& p)
{
    return {{f::kValue, p.value},
            {f::kLevel, p.level},
            {f::kDirection, DirectionName(p.direction)},
            {f::kDelayS, p.delayS},
            {f::kMode, ModeName(p.mode)}};
}

// The picture does not hold the cause, so the caller has to supply it.
QJsonObject AlarmClearedFields(const BedsidePicture& p, const char* cause)
{
    return {{f::kValue, p.value}, {f::kLevel, p.level}, {f::kCause, cause}};
}

QJsonObject MonitoringStartedFields(const BedsidePicture& p)
{
    return {{f::kMode, ModeName(p.mode)},
            {f::kLevel, p.level},
            {f::kDirection, DirectionName(p.direction)},
            {f::kDelayS, p.delayS},
            {f::kValue, p.value}};
}

QJsonObject MonitoringStoppedFields(const BedsidePicture& p)
{
    return {{f::kMode, ModeName(p.mode)}, {f::kValue, p.value}};
}

QJsonObject CalibratedFields(const BedsidePicture& p)
{
    return {{f::kMethod, MethodName(p.method)}, {f::kMode, ModeName(p.mode)}, {f::kLevel, p.level}};
}

// The attached flag is left out, so the event's kind has to tell attaching from detaching.
QJsonObject BoardFields(const BedsidePicture& p) { return {{f::kInput, p.input}}; }

// The same nine fields that SettingsOf compares; a setting added to one belongs in the other, or a
// change would be noticed but not told.
QJsonObject SettingsFields(const BedsidePicture& p)
{
    return {{f::kMode, ModeName(p.mode)},
            {f::kMethod, MethodName(p.method)},
            {f::kInput, p.input},
            {f::kManualLevel, p.manualLevel},
            {f::kDelta, p.delta},
            {f::kDelayS, p.delayS},
            {f::kDirection, DirectionName(p.direction)},
            {f::kLed, p.led},
            {f::kDropsPerMl, p.dropsPerMl}};
}

QByteArray EventMessage(std::int64_t session, std::int64_t seq, std::int64_t ts, const char* kind, const QJsonObject& fields)
{
    QJsonObject o = Header(session);
    // The fields land beside the header in one flat object. Sequence, time and kind are set
    // afterwards and win over equal keys, but a schema or session key among the fields would
    // replace the header's, so no event may use those names.
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
        o[it.key()] = it.value();
    o[f::kSeq] = Int(seq);
    o[f::kTs] = Int(ts);
    o[f::kKind] = kind;
    return Bytes(o);
}

QByteArray TrendMessage(std::int64_t session, const TrendSecond& t)
{
    QJsonObject o = Header(session);
    // The time is the end of the period: 10000 with a periodMs of 1000 covers 9000 to 10000.
    o[f::kTs] = Int(t.end);
    o[f::kPeriodMs] = t.periodMs;
    o[f::kSamples] = t.samples;
    o[f::kMin] = t.min;
    o[f::kMax] = t.max;
    o[f::kLast] = t.last;
    o[f::kLevel] = t.level;
    // A missing key and a zero differ: a period that counted drops and saw none sends 0, one that
    // did not count sends no key.
    if (t.drops)
        o[f::kDrops] = *t.drops;
    return Bytes(o);
}

} // namespace nimbrel::ward
