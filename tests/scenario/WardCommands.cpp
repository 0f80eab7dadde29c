// The scenario lines and keys of the ward link: the bedside's link on the
// runner's virtual time, publishing into a recorder that stands for the
// broker, so a scenario can check the exact messages of each transition.
#include "ScenarioRun.h"

#include "protocol/WardProtocol.h"
#include "ward/BedsideLink.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <memory>
#include <vector>

namespace nimbrel::scenario {

namespace {
constexpr std::int64_t kEpoch = 1'766'000'000'000; // virtual time 0, in UTC ms
constexpr std::int64_t kSession = 1'765'999'999'000;

struct Recorder final : ward::IWardPublisher {
    bool Publish(const mqtt::MqttMessage& m) override
    {
        if (!reachable)
            return false;
        sent.push_back(m);
        return true;
    }
    QString KindOf(const mqtt::MqttMessage& m) const { return QString::fromUtf8(m.topic).section(u'/', -1); }
    const mqtt::MqttMessage* Last(const QString& kind) const
    {
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (KindOf(*it) == kind)
                return &*it;
        return nullptr;
    }
    bool reachable = true;
    std::vector<mqtt::MqttMessage> sent;
};

struct WardUnderTest {
    Recorder out;
    std::unique_ptr<ward::BedsideLink> link;
};

std::optional<KeyValue> FieldOf(const mqtt::MqttMessage* m, const QString& field)
{
    if (!m)
        return std::nullopt;
    const QJsonValue v = QJsonDocument::fromJson(m->payload).object().value(field);
    if (v.isString())
        return KeyValue{v.toString(), true};
    if (v.isBool())
        return KeyValue{v.toBool() ? QStringLiteral("true") : QStringLiteral("false"), false};
    if (v.isDouble())
        return KeyValue{QString::number(v.toInteger()), false};
    return KeyValue{QStringLiteral("none"), false};
}
} // namespace

void RegisterWardCommands(ScenarioRun& run)
{
    ScenarioRun* const r = &run;
    auto ward = std::make_shared<WardUnderTest>();

    // `ward on`: the link starts on the running panel, the broker reachable.
    // `ward away` / `ward back`: the broker becomes unreachable / is back.
    // `ward clear`: what was sent so far is forgotten (the keys show what follows).
    run.AddCommand(QStringLiteral("ward"), [r, ward](const ScriptLine& line) {
        const QString what = line.tokens.size() == 2 ? line.tokens[1].raw : QString();
        if (what == QLatin1String("on")) {
            CnimbrelView* panel = r->Panel();
            if (!panel || ward->link)
                r->Malformed(line, QStringLiteral("ward on: once, while the program runs"));
            ward->link = std::make_unique<ward::BedsideLink>(
                *panel, ward->out, ward::BedsideLink::Identity{"4west", "12", kSession}, r->Clock().MakeTimers(),
                ward::BedsideLink::Clocks{[r] { return kEpoch + r->Clock().NowMs(); },
                                          [r] { return r->Clock().NowMs(); }});
            panel->SetHandlerObserver([ward](PanelHandler h) { ward->link->OnHandled(h); });
            QObject::connect(panel, &QObject::destroyed, [ward] { ward->link.reset(); });
            ward->link->OnConnected();
        } else if (what == QLatin1String("away") && ward->link) {
            ward->out.reachable = false;
            ward->link->OnDisconnected();
        } else if (what == QLatin1String("back") && ward->link) {
            ward->out.reachable = true;
            ward->link->OnConnected();
        } else if (what == QLatin1String("clear")) {
            ward->out.sent.clear();
        } else {
            r->Malformed(line, QStringLiteral("ward on|away|back|clear (away and back after on)"));
        }
    });

    // Every message sent, in order: "status, state, event:alarm_raised, trend".
    run.AddKey(QStringLiteral("ward.sent"), [ward]() -> std::optional<KeyValue> {
        QStringList kinds;
        for (const auto& m : ward->out.sent) {
            const QString kind = ward->out.KindOf(m);
            kinds << (kind == QLatin1String("event")
                          ? kind + u':' + FieldOf(&m, QLatin1String(protocol::field::kKind))->text
                          : kind);
        }
        return KeyValue{kinds.join(QStringLiteral(", ")), true};
    });
    // The last event as sent, its JSON text.
    run.AddKey(QStringLiteral("ward.event"), [ward]() -> std::optional<KeyValue> {
        const mqtt::MqttMessage* m = ward->out.Last(QStringLiteral("event"));
        return m ? std::optional<KeyValue>(KeyValue{QString::fromUtf8(m->payload), true}) : std::nullopt;
    });
    run.AddKey(QStringLiteral("ward.queued"), [ward]() -> std::optional<KeyValue> {
        return KeyValue{QString::number(ward->link ? ward->link->Queued() : 0), false};
    });
    // A field of the last state, trend or status: `ward.state.alarm`, `ward.trend.max`, named
    // by the protocol's table, so a field renamed there is a key the scenarios no longer find.
    namespace f = protocol::field;
    std::vector<const char*> stateFields{f::kSeq, f::kTs};
    stateFields.insert(stateFields.end(), std::begin(protocol::kStateFields), std::end(protocol::kStateFields));
    for (const char* field : stateFields)
        run.AddKey(QStringLiteral("ward.state.") + QLatin1String(field), [ward, field]() -> std::optional<KeyValue> {
            return FieldOf(ward->out.Last(QStringLiteral("state")), QLatin1String(field));
        });
    static const char* const kTrendFields[] = {f::kTs,  f::kPeriodMs, f::kSamples, f::kMin,
                                               f::kMax, f::kLast,     f::kLevel,   f::kDrops};
    for (const char* field : kTrendFields)
        run.AddKey(QStringLiteral("ward.trend.") + QLatin1String(field), [ward, field]() -> std::optional<KeyValue> {
            return FieldOf(ward->out.Last(QStringLiteral("trend")), QLatin1String(field));
        });
    static const char* const kStatusFields[] = {f::kOnline, f::kReason, f::kSession, f::kTs};
    for (const char* field : kStatusFields)
        run.AddKey(QStringLiteral("ward.status.") + QLatin1String(field), [ward, field]() -> std::optional<KeyValue> {
            return FieldOf(ward->out.Last(QStringLiteral("status")), QLatin1String(field));
        });
}

} // namespace nimbrel::scenario
