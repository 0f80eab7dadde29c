/*
 * Splits a bed's topic into its parts and turns JSON payloads into message structs. Each reader
 * builds a Fields on the payload, then asks it for one field after another in a straight line. The
 * first fault stays in Fields and makes the later reads give empty values, so the readers need no
 * check after each one; Result at the end returns either the filled struct or that fault. Picture
 * members are read by name through the field tables into a BedsidePicture.
 */
#include "protocol/Decoder.h"

#include "protocol/PictureFields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace nimbrel::protocol {

namespace {

// One payload's fields, read with their types and ranges checked; the first fault is kept.
class Fields {
public:
    explicit Fields(const QByteArray& payload)
    {
        if (payload.size() > kLargestPayloadBytes) {
            m_fault = QStringLiteral("payload of %1 bytes").arg(payload.size());
            return;
        }
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(payload, &error);
        if (error.error != QJsonParseError::NoError) {
            m_fault = QStringLiteral("not JSON: %1").arg(error.errorString());
            return;
        }
        if (!doc.isObject()) {
            m_fault = QStringLiteral("not a JSON object");
            return;
        }
        m_object = doc.object();
        // A later version may mean other things by the same names, so it is not guessed at.
        const QJsonValue v = m_object.value(QLatin1String(field::kSchema));
        if (!v.isDouble() || v.toDouble() != kSchema)
            m_fault = QStringLiteral("unknown schema version");
    }

    // An empty fault text is what marks success, so each fault needs a text that is not empty.
    bool Ok() const { return m_fault.isEmpty(); }
    const QString& Fault() const { return m_fault; }
    const QJsonObject& Object() const { return m_object; }

    // A whole number within the field's range (kIntegerFields).
    std::int64_t Integer(const char* name)
    {
        const double d = Get(name, QJsonValue::Double).toDouble();
        if (!Ok())
            return 0;
        const IntegerField range = RangeOf(name);
        // JSON numbers arrive as doubles: 2.0 passes, while 2.5, whose floor is 2, is refused. The
        // range is checked before the cast, since converting a double too large for the integer
        // type is undefined.
        if (d != std::floor(d))
            Fail(name, "not an integer");
        else if (d < static_cast<double>(range.min) || d > static_cast<double>(range.max))
            Fail(name, "out of range");
        return Ok() ? static_cast<std::int64_t>(d) : 0;
    }
    bool Bool(const char* name) { return Get(name, QJsonValue::Bool).toBool(); }
    QString String(const char* name) { return Get(name, QJsonValue::String).toString(); }
    bool Has(const char* name) const { return m_object.contains(QLatin1String(name)); }

    // One of the names of E's table.
    template <typename E>
    E Choice(const char* name)
    {
        const std::optional<E> v = Parse<E>(String(name));
        if (Ok() && !v)
            Fail(name, "not one of the known values");
        return v.value_or(E{});
    }

    // The picture's members that `names` carry, each read as the writer wrote it.
    void Picture(std::span<const char* const> names, BedsidePicture& p)
    {
        for (const char* name : names) {
            // The visitor picks the Read overload by the member's type. A name outside the
            // picture, such as an event's cause, is skipped without a fault and left to the
            // caller.
            if (const PictureField* f = PictureFieldOf(name))
                std::visit([&](auto member) { Read(name, p.*member); }, f->member);
        }
    }

    void Fail(const char* name, const char* why)
    {
        if (Ok())
            m_fault = QStringLiteral("field \"%1\": %2").arg(QLatin1String(name), QLatin1String(why));
    }

private:
    QJsonValue Get(const char* name, QJsonValue::Type type)
    {
        // After a fault nothing more is looked up, and the null value returned converts to 0,
        // false or an empty string.
        if (!Ok())
            return {};
        const QJsonValue v = m_object.value(QLatin1String(name));
        if (v.isUndefined())
            Fail(name, "missing");
        else if (v.type() != type)
            Fail(name, "wrong type");
        return Ok() ? v : QJsonValue{};
    }

    // The narrowing relies on the field's range lying within 32 bits.
    void Read(const char* name, std::int32_t& v) { v = static_cast<std::int32_t>(Integer(name)); }
    void Read(const char* name, bool& v) { v = Bool(name); }
    void Read(const char* name, QString& v) { v = String(name); }
    // Taken by the enum members: the plain overloads above win for int32, bool and QString.
    template <typename E>
    void Read(const char* name, E& v)
    {
        v = Choice<E>(name);
    }

    QJsonObject m_object;
    QString m_fault;
};

template <typename T>
Read<T> Result(const Fields& f, T value)
{
    if (!f.Ok())
        return f.Fault();
    return value;
}

} // namespace

std::optional<BedTopicParts> ParseBedTopic(const QString& ward, const QString& topic)
{
    QStringList parts = topic.split(QLatin1Char('/'));
    if (parts.size() < 6)
        return std::nullopt;
    // Counting from the end drops a bridge's prefix: a/b/nimbrel/v1/W/bed/B/state has eight parts,
    // and the first two go.
    parts = parts.mid(parts.size() - 6);
    if (parts[0] != QLatin1String("nimbrel") || parts[1] != QLatin1String("v1") || parts[2] != ward ||
        parts[3] != QLatin1String("bed") || !IsValidName(parts[4]))
        return std::nullopt;
    // In the order of TopicKind, because the index found is cast to it: the state topic is at 1,
    // as TopicKind::State is.
    static const QStringList kKinds = {QLatin1String(kStatus), QLatin1String(kState), QLatin1String(kEvent),
                                       QLatin1String(kTrend)};
    const int kind = kKinds.indexOf(parts[5]);
    if (kind < 0)
        return std::nullopt;
    return BedTopicParts{parts[4], static_cast<TopicKind>(kind)};
}

Read<BedStatus> ReadStatus(const QByteArray& payload)
{
    Fields f(payload);
    BedStatus s;
    s.session = f.Integer(field::kSession);
    // The reason is asked for only when this reads false, so an online message needs none;
    // offline, a missing or unknown reason is a fault.
    s.online = f.Bool(field::kOnline);
    // Offline says why; the will alone, which the broker sends, has no time.
    const bool will = f.Ok() && !s.online && f.Choice<Reason>(field::kReason) == Reason::Lost;
    s.shutdown = f.Ok() && !s.online && !will;
    // A will may lack its time, but one that carries it has it checked; any other status must have
    // it.
    if (!will || f.Has(field::kTs))
        s.ts = f.Integer(field::kTs);
    return Result(f, s);
}

Read<BedState> ReadState(const QByteArray& payload)
{
    Fields f(payload);
    BedState s;
    s.session = f.Integer(field::kSession);
    s.seq = f.Integer(field::kSeq);
    s.ts = f.Integer(field::kTs);
    // Read through a BedsidePicture so that the field table drives the checks, then copied over;
    // the direction becomes the alarmAbove flag.
    BedsidePicture p;
    f.Picture(kStateFields, p);
    s.mode = p.mode;
    s.phase = p.state;
    s.method = p.method;
    s.input = p.input;
    s.value = p.value;
    s.level = p.level;
    s.alarmAbove = p.direction == Direction::Above;
    s.delayS = p.delayS;
    s.armed = p.armed;
    s.alarm = p.alarm;
    s.flowMlH = p.flowMlH;
    s.drops = p.drops;
    s.dropsPerMl = p.dropsPerMl;
    s.attached = p.attached;
    s.soundReady = p.soundReady;
    s.led = p.led;
    s.status1 = p.status1;
    s.status2 = p.status2;
    if (f.Has(field::kAlarms))
        s.alarms = f.Integer(field::kAlarms); // counted by bedsides since the field came
    return Result(f, s);
}

Read<BedEvent> ReadEvent(const QByteArray& payload)
{
    Fields f(payload);
    BedEvent e;
    e.session = f.Integer(field::kSession);
    e.kind = f.String(field::kKind);
    e.seq = f.Integer(field::kSeq);
    e.ts = f.Integer(field::kTs);
    if (f.Ok() && !IsValidName(e.kind))
        f.Fail(field::kKind, "not a name");
    if (const EventShape* shape = f.Ok() ? ShapeOf(e.kind) : nullptr) {
        f.Picture(shape->fields, e.fields);
        // Compared as string_view, by the characters: comparing bare pointers would depend on
        // where each literal is stored.
        if (std::find(shape->fields.begin(), shape->fields.end(), std::string_view(field::kCause)) !=
            shape->fields.end())
            e.cause = f.Choice<Cause>(field::kCause);
    }
    // Written again from the parsed object, so fields this version does not name are kept as well.
    if (f.Ok())
        e.json = QJsonDocument(f.Object()).toJson(QJsonDocument::Compact);
    return Result(f, e);
}

Read<TrendPoint> ReadTrend(const QByteArray& payload)
{
    Fields f(payload);
    TrendPoint t;
    t.ts = f.Integer(field::kTs);
    t.periodMs = static_cast<int>(f.Integer(field::kPeriodMs));
    t.samples = static_cast<int>(f.Integer(field::kSamples));
    t.min = static_cast<double>(f.Integer(field::kMin));
    t.max = static_cast<double>(f.Integer(field::kMax));
    t.last = static_cast<double>(f.Integer(field::kLast));
    t.level = static_cast<double>(f.Integer(field::kLevel));
    // Stays empty when the field is absent, so a second without a drop count differs from one with
    // 0 drops.
    if (f.Has(field::kDrops))
        t.drops = f.Integer(field::kDrops);
    return Result(f, t);
}

} // namespace nimbrel::protocol
