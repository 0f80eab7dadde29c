#include "protocol/Decoder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <cmath>

namespace nimbrel::protocol {

namespace {

// One payload's fields, read with their types checked; the first fault is kept.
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
        const QJsonValue v = m_object.value(QStringLiteral("schema"));
        if (!v.isDouble() || v.toDouble() != kSchema)
            m_fault = QStringLiteral("unknown schema version");
    }

    bool Ok() const { return m_fault.isEmpty(); }
    const QString& Fault() const { return m_fault; }
    const QJsonObject& Object() const { return m_object; }

    double Number(const char* name) { return Get(name, QJsonValue::Double).toDouble(); }
    std::int64_t Integer(const char* name)
    {
        const double d = Number(name);
        if (Ok() && (d != std::floor(d) || std::abs(d) > 9.0e15))
            Fail(name, "not an integer");
        return Ok() ? static_cast<std::int64_t>(d) : 0;
    }
    bool Bool(const char* name) { return Get(name, QJsonValue::Bool).toBool(); }
    QString String(const char* name) { return Get(name, QJsonValue::String).toString(); }
    bool Has(const char* name) const { return m_object.contains(QLatin1String(name)); }

    // One of `choices`, as its index.
    int Choice(const char* name, const QStringList& choices)
    {
        const QString s = String(name);
        const int i = choices.indexOf(s);
        if (Ok() && i < 0)
            Fail(name, "not one of the known values");
        return i;
    }

    void Fail(const char* name, const char* why)
    {
        if (Ok())
            m_fault = QStringLiteral("field \"%1\": %2").arg(QLatin1String(name), QLatin1String(why));
    }

private:
    QJsonValue Get(const char* name, QJsonValue::Type type)
    {
        if (!Ok())
            return {};
        const QJsonValue v = m_object.value(QLatin1String(name));
        if (v.isUndefined())
            Fail(name, "missing");
        else if (v.type() != type)
            Fail(name, "wrong type");
        return Ok() ? v : QJsonValue{};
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
    parts = parts.mid(parts.size() - 6);
    if (parts[0] != QLatin1String("nimbrel") || parts[1] != QLatin1String("v1") || parts[2] != ward
        || parts[3] != QLatin1String("bed") || !IsValidName(parts[4]))
        return std::nullopt;
    static const QStringList kKinds = {QStringLiteral("status"), QStringLiteral("state"), QStringLiteral("event"),
                                       QStringLiteral("trend")};
    const int kind = kKinds.indexOf(parts[5]);
    if (kind < 0)
        return std::nullopt;
    return BedTopicParts{parts[4], static_cast<TopicKind>(kind)};
}

Read<BedStatus> ReadStatus(const QByteArray& payload)
{
    Fields f(payload);
    BedStatus s;
    s.session = f.Integer("session");
    s.online = f.Bool("online");
    if (f.Ok() && !s.online && f.Has("reason"))
        s.shutdown = f.String("reason") == QLatin1String("shutdown");
    return Result(f, s);
}

Read<BedState> ReadState(const QByteArray& payload)
{
    Fields f(payload);
    BedState s;
    s.session = f.Integer("session");
    s.mode = static_cast<Mode>(f.Choice("mode", {QStringLiteral("surface"), QStringLiteral("drip")}));
    s.phase = static_cast<Phase>(
        f.Choice("state", {QStringLiteral("idle"), QStringLiteral("calibrating"), QStringLiteral("monitoring")}));
    s.value = f.Number("value");
    s.level = f.Number("level");
    s.alarmAbove = f.Choice("direction", {QStringLiteral("below"), QStringLiteral("above")}) == 1;
    s.delayS = static_cast<int>(f.Integer("delay_s"));
    s.armed = f.Bool("armed");
    s.alarm = f.Bool("alarm");
    s.flowMlH = f.Number("flow_ml_h");
    s.drops = f.Integer("drops");
    s.dropsPerMl = f.Number("drops_per_ml");
    s.attached = f.Bool("attached");
    s.soundReady = f.Bool("sound_ready");
    s.seq = f.Integer("seq");
    s.ts = f.Integer("ts");
    if (f.Ok() && (s.drops < 0 || s.dropsPerMl < 0 || s.flowMlH < 0))
        f.Fail("drops", "negative");
    return Result(f, s);
}

Read<BedEvent> ReadEvent(const QByteArray& payload)
{
    Fields f(payload);
    BedEvent e;
    e.session = f.Integer("session");
    e.kind = f.String("kind");
    e.seq = f.Integer("seq");
    e.ts = f.Integer("ts");
    if (f.Ok() && !IsValidName(e.kind))
        f.Fail("kind", "not a name");
    if (f.Ok())
        e.json = QJsonDocument(f.Object()).toJson(QJsonDocument::Compact);
    return Result(f, e);
}

Read<TrendPoint> ReadTrend(const QByteArray& payload)
{
    Fields f(payload);
    TrendPoint t;
    t.ts = f.Integer("ts");
    t.min = f.Number("min");
    t.max = f.Number("max");
    t.last = f.Number("last");
    t.level = f.Number("level");
    if (f.Has("drops"))
        t.drops = f.Integer("drops");
    return Result(f, t);
}

} // namespace nimbrel::protocol
