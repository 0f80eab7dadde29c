#include "protocol/Encoder.h"

#include <QJsonDocument>

namespace nimbrel::protocol {

namespace f = field;

namespace {
QJsonObject Header(std::int64_t session)
{
    QJsonObject o;
    o[f::kSchema] = kSchema;
    o[f::kSession] = static_cast<qint64>(session);
    return o;
}

QByteArray Bytes(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

QJsonValue Int(std::int64_t v) { return static_cast<qint64>(v); }
} // namespace

QByteArray StatusOnline(std::int64_t session, std::int64_t ts)
{
    QJsonObject o = Header(session);
    o[f::kOnline] = true;
    o[f::kTs] = Int(ts);
    return Bytes(o);
}

QByteArray StatusWill(std::int64_t session)
{
    QJsonObject o = Header(session);
    o[f::kOnline] = false;
    o[f::kReason] = value::kReasonLost;
    return Bytes(o);
}

QByteArray StatusShutdown(std::int64_t session, std::int64_t ts)
{
    QJsonObject o = Header(session);
    o[f::kOnline] = false;
    o[f::kReason] = value::kReasonShutdown;
    o[f::kTs] = Int(ts);
    return Bytes(o);
}

QByteArray StateMessage(std::int64_t session, std::int64_t seq, std::int64_t ts, const BedsidePicture& p)
{
    QJsonObject o = Header(session);
    o[f::kSeq] = Int(seq);
    o[f::kTs] = Int(ts);
    o[f::kMode] = Name(p.mode);
    o[f::kState] = Name(p.state);
    o[f::kMethod] = Name(p.method);
    o[f::kInput] = p.input;
    o[f::kValue] = p.value;
    o[f::kLevel] = p.level;
    o[f::kDirection] = Name(p.direction);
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

QJsonObject AlarmRaisedFields(const BedsidePicture& p)
{
    return {{f::kValue, p.value},
            {f::kLevel, p.level},
            {f::kDirection, Name(p.direction)},
            {f::kDelayS, p.delayS},
            {f::kMode, Name(p.mode)}};
}

QJsonObject AlarmClearedFields(const BedsidePicture& p, const char* cause)
{
    return {{f::kValue, p.value}, {f::kLevel, p.level}, {f::kCause, cause}};
}

QJsonObject MonitoringStartedFields(const BedsidePicture& p)
{
    return {{f::kMode, Name(p.mode)},
            {f::kLevel, p.level},
            {f::kDirection, Name(p.direction)},
            {f::kDelayS, p.delayS},
            {f::kValue, p.value}};
}

QJsonObject MonitoringStoppedFields(const BedsidePicture& p)
{
    return {{f::kMode, Name(p.mode)}, {f::kValue, p.value}};
}

QJsonObject CalibratedFields(const BedsidePicture& p)
{
    return {{f::kMethod, Name(p.method)}, {f::kMode, Name(p.mode)}, {f::kLevel, p.level}};
}

QJsonObject BoardFields(const BedsidePicture& p) { return {{f::kInput, p.input}}; }

QJsonObject SettingsFields(const BedsidePicture& p)
{
    return {{f::kMode, Name(p.mode)},
            {f::kMethod, Name(p.method)},
            {f::kInput, p.input},
            {f::kManualLevel, p.manualLevel},
            {f::kDelta, p.delta},
            {f::kDelayS, p.delayS},
            {f::kDirection, Name(p.direction)},
            {f::kLed, p.led},
            {f::kDropsPerMl, p.dropsPerMl}};
}

QByteArray EventMessage(std::int64_t session, std::int64_t seq, std::int64_t ts, const char* kind, const QJsonObject& fields)
{
    QJsonObject o = Header(session);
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
    o[f::kTs] = Int(t.end);
    o[f::kPeriodMs] = t.periodMs;
    o[f::kSamples] = t.samples;
    o[f::kMin] = t.min;
    o[f::kMax] = t.max;
    o[f::kLast] = t.last;
    o[f::kLevel] = t.level;
    if (t.drops)
        o[f::kDrops] = *t.drops;
    return Bytes(o);
}

} // namespace nimbrel::protocol
