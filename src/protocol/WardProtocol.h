#pragma once
// The names of the ward protocol (docs/ward-protocol.md): topics, QoS,
// timings and the JSON field names shared by the bedside and the station.
#include <QByteArray>
#include <QString>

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

// The values of the enumerated fields, and their names in the messages.
enum class Mode { Surface, Drip };
enum class Phase { Idle, Calibrating, Monitoring };
enum class Method { Manual, Reference, Measured };
enum class Direction { Above, Below };
const char* Name(Mode mode);
const char* Name(Phase phase);
const char* Name(Method method);
const char* Name(Direction direction);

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

} // namespace nimbrel::protocol
