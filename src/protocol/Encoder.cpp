/*
 * Builds a bed's messages as compact JSON. Each one starts from Header, adds its own fields and
 * ends in Bytes; numbers other than the schema pass through Int under their field's name. Events
 * take two steps: EventFields, or a wrapper that fixes the kind, collects what the kind's shape
 * lists, and EventMessage joins that with the session, sequence number, time and kind.
 */
#include "protocol/Encoder.h"

#include "protocol/PictureFields.h"

#include <QJsonDocument>

namespace nimbrel::protocol {

namespace f = field;

namespace {
// The cast to qint64 settles on one QJsonValue constructor: std::int64_t may be `long`, which fits
// several of them equally well.
QJsonValue Int(const char* name, std::int64_t v) { return static_cast<qint64>(Bounded(name, v)); }

QJsonObject Header(std::int64_t session)
{
    QJsonObject o;
    o[f::kSchema] = kSchema;
    o[f::kSession] = Int(f::kSession, session);
    return o;
}

QByteArray Bytes(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// The picture's member named by `name`, as the message writes it.
QJsonValue Written(const BedsidePicture& p, const char* name)
{
    // A name outside the picture gives a JSON null, not an undefined value, so Put still creates
    // its key.
    const PictureField* field = PictureFieldOf(name);
    if (!field)
        return {};
    return std::visit(
        [&](auto member) -> QJsonValue {
            const auto& v = p.*member;
            using T = std::decay_t<decltype(v)>;
            // Numbers go through the bounds and enums become their table names; bool and QString
            // convert by themselves.
            if constexpr (std::is_same_v<T, std::int32_t>)
                return Int(name, v);
            else if constexpr (std::is_enum_v<T>)
                return Name(v);
            else
                return v;
        },
        field->member);
}

void Put(QJsonObject& o, const BedsidePicture& p, std::span<const char* const> names)
{
    for (const char* name : names)
        o[name] = Written(p, name);
}
} // namespace

QByteArray StatusOnline(std::int64_t session, std::int64_t ts)
{
    QJsonObject o = Header(session);
    o[f::kOnline] = true;
    o[f::kTs] = Int(f::kTs, ts);
    return Bytes(o);
}

QByteArray StatusWill(std::int64_t session)
{
    // Carries no time, as the broker sends it later than it was written; ReadStatus excuses a
    // missing time for this reason alone.
    QJsonObject o = Header(session);
    o[f::kOnline] = false;
    o[f::kReason] = Name(Reason::Lost);
    return Bytes(o);
}

QByteArray StatusShutdown(std::int64_t session, std::int64_t ts)
{
    QJsonObject o = Header(session);
    o[f::kOnline] = false;
    o[f::kReason] = Name(Reason::Shutdown);
    o[f::kTs] = Int(f::kTs, ts);
    return Bytes(o);
}

QByteArray StateMessage(std::int64_t session, std::int64_t seq, std::int64_t ts, const BedsidePicture& p)
{
    QJsonObject o = Header(session);
    o[f::kSeq] = Int(f::kSeq, seq);
    o[f::kTs] = Int(f::kTs, ts);
    Put(o, p, kStateFields);
    o[f::kAlarms] = Int(f::kAlarms, p.alarmsRaised);
    return Bytes(o);
}

QJsonObject EventFields(const char* kind, const BedsidePicture& p, Cause cause)
{
    QJsonObject o;
    const EventShape* shape = ShapeOf(std::string_view(kind));
    // A kind without a shape gives an empty object.
    if (!shape)
        return o;
    Put(o, p, shape->fields);
    // Put has left a null under this key if the shape lists a cause; only then is it filled in,
    // and for other kinds `cause` is ignored.
    if (o.contains(QLatin1String(f::kCause)))
        o[f::kCause] = Name(cause);
    return o;
}

QJsonObject AlarmRaisedFields(const BedsidePicture& p) { return EventFields(event::kAlarmRaised, p); }

QJsonObject AlarmClearedFields(const BedsidePicture& p, Cause cause)
{
    return EventFields(event::kAlarmCleared, p, cause);
}

QJsonObject MonitoringStartedFields(const BedsidePicture& p) { return EventFields(event::kMonitoringStarted, p); }

QJsonObject MonitoringStoppedFields(const BedsidePicture& p) { return EventFields(event::kMonitoringStopped, p); }

QJsonObject CalibratedFields(const BedsidePicture& p) { return EventFields(event::kCalibrated, p); }

QJsonObject BoardFields(const BedsidePicture& p) { return EventFields(event::kBoardAttached, p); }

QJsonObject SettingsFields(const BedsidePicture& p) { return EventFields(event::kSettingsChanged, p); }

QByteArray EventMessage(std::int64_t session, std::int64_t seq, std::int64_t ts, const char* kind,
                        const QJsonObject& fields)
{
    QJsonObject o = Header(session);
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
        o[it.key()] = it.value();
    // Set after the copy, so these win over entries of the same name in `fields`. The schema and
    // session were set before it, so `fields` must not carry those names.
    o[f::kSeq] = Int(f::kSeq, seq);
    o[f::kTs] = Int(f::kTs, ts);
    o[f::kKind] = kind;
    return Bytes(o);
}

QByteArray TrendMessage(std::int64_t session, const TrendSecond& t)
{
    QJsonObject o = Header(session);
    o[f::kTs] = Int(f::kTs, t.end);
    o[f::kPeriodMs] = Int(f::kPeriodMs, t.periodMs);
    o[f::kSamples] = Int(f::kSamples, t.samples);
    o[f::kMin] = Int(f::kMin, t.min);
    o[f::kMax] = Int(f::kMax, t.max);
    o[f::kLast] = Int(f::kLast, t.last);
    o[f::kLevel] = Int(f::kLevel, t.level);
    // Left out, not written as 0, when there is no count; ReadTrend then leaves its own drops
    // empty.
    if (t.drops)
        o[f::kDrops] = Int(f::kDrops, *t.drops);
    return Bytes(o);
}

} // namespace nimbrel::protocol
