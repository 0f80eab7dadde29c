#pragma once
// The names of the ward protocol (docs/ward-protocol.md): topics, QoS,
// timings and the JSON field names shared by the bedside and the station.
#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace nimbrel::protocol {

inline constexpr int kSchema = 1;
inline constexpr int kKeepaliveS = 5;
inline constexpr int kHeartbeatMs = 5000;
inline constexpr int kTrendPeriodMs = 1000;
inline constexpr int kStateMinIntervalMs = 100;
inline constexpr int kQueueCapacity = 4096;

inline constexpr int kQosStatus = 1;
inline constexpr int kQosState = 1;
inline constexpr int kQosEvent = 1;
inline constexpr int kQosTrend = 0;

// The topic kinds under a bed's prefix.
inline constexpr char kStatus[] = "status";
inline constexpr char kState[] = "state";
inline constexpr char kEvent[] = "event";
inline constexpr char kTrend[] = "trend";

// The values of the enumerated fields. Their names in the messages are in
// the tables below, read by Name() when writing and by Parse() when reading.
enum class Mode { Surface, Drip };
enum class Phase { Idle, Calibrating, Monitoring };
enum class Method { Manual, Reference, Measured };
enum class Direction { Above, Below };
enum class Reason { Lost, Shutdown };                  // why a status says offline
enum class Cause { ValueReturned, MonitoringStopped }; // why an alarm was cleared

// Letters, digits, '-' and '_', 1 to 64 of them: safe in a topic, a client id and a file name.
bool IsValidName(const QString& name);

// "nimbrel/v1/<ward>/bed/<bed>/<kind>"; names are checked with IsValidName first.
inline QByteArray BedTopic(const QString& ward, const QString& bed, const char* kind)
{
    return QStringLiteral("nimbrel/v1/%1/bed/%2/%3").arg(ward, bed, QLatin1String(kind)).toUtf8();
}

// What a station subscribes to for one ward.
inline QByteArray WardFilter(const QString& ward) { return QStringLiteral("nimbrel/v1/%1/bed/+/+").arg(ward).toUtf8(); }

inline QByteArray BedClientId(const QString& ward, const QString& bed)
{
    return QStringLiteral("nimbrel-%1-%2").arg(ward, bed).toUtf8();
}

// Event kinds
namespace event {
inline constexpr char kAlarmRaised[] = "alarm_raised";
inline constexpr char kAlarmCleared[] = "alarm_cleared";
inline constexpr char kMonitoringStarted[] = "monitoring_started";
inline constexpr char kMonitoringStopped[] = "monitoring_stopped";
inline constexpr char kCalibrated[] = "calibrated";
inline constexpr char kBoardAttached[] = "board_attached";
inline constexpr char kBoardDetached[] = "board_detached";
inline constexpr char kSettingsChanged[] = "settings_changed";
inline constexpr char kSettingsSaved[] = "settings_saved";
} // namespace event

// JSON field names
namespace field {
inline constexpr char kSchema[] = "schema";
inline constexpr char kSession[] = "session";
inline constexpr char kSeq[] = "seq";
inline constexpr char kTs[] = "ts";
inline constexpr char kOnline[] = "online";
inline constexpr char kReason[] = "reason";
inline constexpr char kKind[] = "kind";
inline constexpr char kCause[] = "cause";
inline constexpr char kMode[] = "mode";
inline constexpr char kState[] = "state";
inline constexpr char kMethod[] = "method";
inline constexpr char kInput[] = "input";
inline constexpr char kValue[] = "value";
inline constexpr char kLevel[] = "level";
inline constexpr char kDirection[] = "direction";
inline constexpr char kDelayS[] = "delay_s";
inline constexpr char kArmed[] = "armed";
inline constexpr char kAlarm[] = "alarm";
inline constexpr char kAlarms[] = "alarms";
inline constexpr char kFlowMlH[] = "flow_ml_h";
inline constexpr char kDrops[] = "drops";
inline constexpr char kDropsPerMl[] = "drops_per_ml";
inline constexpr char kAttached[] = "attached";
inline constexpr char kSoundReady[] = "sound_ready";
inline constexpr char kLed[] = "led";
inline constexpr char kStatus1[] = "status1";
inline constexpr char kStatus2[] = "status2";
inline constexpr char kManualLevel[] = "manual_level";
inline constexpr char kDelta[] = "delta";
inline constexpr char kPeriodMs[] = "period_ms";
inline constexpr char kSamples[] = "samples";
inline constexpr char kMin[] = "min";
inline constexpr char kMax[] = "max";
inline constexpr char kLast[] = "last";
} // namespace field

// Values of the string fields
namespace value {
inline constexpr char kReasonLost[] = "lost";
inline constexpr char kReasonShutdown[] = "shutdown";
inline constexpr char kValueReturned[] = "value_returned";
inline constexpr char kMonitoringStopped[] = "monitoring_stopped";
} // namespace value

// One enumerated value and its name in the messages.
template <typename E>
struct Named {
    E value;
    const char* name;
};

inline constexpr Named<Mode> kModeNames[] = {{Mode::Surface, "surface"}, {Mode::Drip, "drip"}};
inline constexpr Named<Phase> kPhaseNames[] = {
    {Phase::Idle, "idle"}, {Phase::Calibrating, "calibrating"}, {Phase::Monitoring, "monitoring"}};
inline constexpr Named<Method> kMethodNames[] = {
    {Method::Manual, "manual"}, {Method::Reference, "reference"}, {Method::Measured, "measured"}};
inline constexpr Named<Direction> kDirectionNames[] = {{Direction::Above, "above"}, {Direction::Below, "below"}};
inline constexpr Named<Reason> kReasonNames[] = {{Reason::Lost, value::kReasonLost},
                                                 {Reason::Shutdown, value::kReasonShutdown}};
inline constexpr Named<Cause> kCauseNames[] = {{Cause::ValueReturned, value::kValueReturned},
                                               {Cause::MonitoringStopped, value::kMonitoringStopped}};

constexpr std::span<const Named<Mode>> NamesOf(Mode) { return kModeNames; }
constexpr std::span<const Named<Phase>> NamesOf(Phase) { return kPhaseNames; }
constexpr std::span<const Named<Method>> NamesOf(Method) { return kMethodNames; }
constexpr std::span<const Named<Direction>> NamesOf(Direction) { return kDirectionNames; }
constexpr std::span<const Named<Reason>> NamesOf(Reason) { return kReasonNames; }
constexpr std::span<const Named<Cause>> NamesOf(Cause) { return kCauseNames; }

// The name a value is written with; a value outside its table (a cast from a
// damaged number) is written as the first of the table.
template <typename E>
constexpr const char* Name(E v)
{
    for (const Named<E>& n : NamesOf(E{}))
        if (n.value == v)
            return n.name;
    return NamesOf(E{}).front().name;
}

// The value a name stands for, or nothing for a name not in the table.
template <typename E>
std::optional<E> Parse(QStringView text)
{
    for (const Named<E>& n : NamesOf(E{}))
        if (text == QLatin1String(n.name))
            return n.value;
    return std::nullopt;
}

// The largest integer a JSON number (a double) holds exactly: 2^53 - 1.
inline constexpr std::int64_t kLargestExactInteger = 9007199254740991;

// The range of an integer field; both bounds belong to it. Every integer of
// every message has one: a reader refuses a number outside it, a fraction or
// a number of another type, and a writer never writes one.
struct IntegerField {
    const char* name;
    std::int64_t min;
    std::int64_t max;
    // What the writer puts for a number outside the range: the nearest bound,
    // or `min` when a nearest bound would be a wrong figure rather than a rough one.
    bool minWhenOutside = false;
};

inline constexpr IntegerField kIntegerFields[] = {
    {field::kSchema, kSchema, kSchema},
    {field::kSession, 1, kLargestExactInteger},
    {field::kSeq, 1, std::int64_t{1} << 40}, // 10 a second for more than 3,000 years
    {field::kTs, 0, kLargestExactInteger},
    {field::kInput, 0, 7},
    {field::kValue, 0, 1000},
    {field::kLevel, 0, 1000},
    {field::kManualLevel, 0, 1000},
    {field::kDelta, 0, 1000},
    {field::kMin, 0, 1000},
    {field::kMax, 0, 1000},
    {field::kLast, 0, 1000},
    {field::kDelayS, 0, 300},
    {field::kFlowMlH, 0, 100000},
    {field::kDrops, 0, 100000},
    {field::kDropsPerMl, 0, 1000, true}, // 0: none known (a damaged settings file)
    {field::kPeriodMs, 1, kTrendPeriodMs},
    {field::kSamples, 0, 1000000},
    {field::kAlarms, 0, kLargestExactInteger},
};

// The range of the integer field `name`; a name without one has an empty range.
constexpr IntegerField RangeOf(std::string_view name)
{
    for (const IntegerField& f : kIntegerFields)
        if (name == f.name)
            return f;
    return {nullptr, 1, 0};
}

// The number a writer puts for `v` in the field `name`: `v` itself when it is in range.
constexpr std::int64_t Bounded(std::string_view name, std::int64_t v)
{
    const IntegerField f = RangeOf(name);
    if (v >= f.min && v <= f.max)
        return v;
    if (f.minWhenOutside)
        return f.min;
    return v < f.min ? f.min : f.max;
}

// The fields of a state beside schema, session, seq and ts; all are required.
inline constexpr const char* kStateFields[] = {
    field::kMode,       field::kState,    field::kMethod,     field::kInput, field::kValue,   field::kLevel,
    field::kDirection,  field::kDelayS,   field::kArmed,      field::kAlarm, field::kFlowMlH, field::kDrops,
    field::kDropsPerMl, field::kAttached, field::kSoundReady, field::kLed,   field::kStatus1, field::kStatus2};

// The fields an event of a kind carries beside schema, session, seq, ts and kind; all are required.
struct EventShape {
    const char* kind;
    std::span<const char* const> fields;
};

namespace event {
inline constexpr const char* kAlarmRaisedFields[] = {field::kValue, field::kLevel, field::kDirection, field::kDelayS,
                                                     field::kMode};
inline constexpr const char* kAlarmClearedFields[] = {field::kValue, field::kLevel, field::kCause};
inline constexpr const char* kMonitoringStartedFields[] = {field::kMode, field::kLevel, field::kDirection,
                                                           field::kDelayS, field::kValue};
inline constexpr const char* kMonitoringStoppedFields[] = {field::kMode, field::kValue};
inline constexpr const char* kCalibratedFields[] = {field::kMethod, field::kMode, field::kLevel};
inline constexpr const char* kBoardFields[] = {field::kInput};
inline constexpr const char* kSettingsFields[] = {field::kMode,        field::kMethod, field::kInput,
                                                  field::kManualLevel, field::kDelta,  field::kDelayS,
                                                  field::kDirection,   field::kLed,    field::kDropsPerMl};

inline constexpr EventShape kShapes[] = {{kAlarmRaised, kAlarmRaisedFields},
                                         {kAlarmCleared, kAlarmClearedFields},
                                         {kMonitoringStarted, kMonitoringStartedFields},
                                         {kMonitoringStopped, kMonitoringStoppedFields},
                                         {kCalibrated, kCalibratedFields},
                                         {kBoardAttached, kBoardFields},
                                         {kBoardDetached, kBoardFields},
                                         {kSettingsChanged, kSettingsFields},
                                         {kSettingsSaved, kSettingsFields}};
} // namespace event

// The shape of a kind of event, or nothing for a kind this version does not name.
const EventShape* ShapeOf(std::string_view kind);
inline const EventShape* ShapeOf(const QString& kind) { return ShapeOf(kind.toStdString()); }

} // namespace nimbrel::protocol
