#pragma once
// What one bed's messages say, read from their JSON payloads. Every reader
// checks the whole payload before it gives anything back: a message that is
// not JSON, misses a field, carries a field of the wrong type, a number
// outside its range (WardProtocol.h's kIntegerFields) or with a fraction, a
// name not in its table or an unknown version is refused as a whole, with the
// reason, so one bad message never leaves a bed half-updated. Fields the
// version does not name are ignored: they may be added at any time.
#include "protocol/BedsidePicture.h"
#include "protocol/WardProtocol.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <variant>

namespace nimbrel::protocol {

// Payloads larger than this are refused unread: every message of a bed fits
// in a few hundred bytes.
inline constexpr qsizetype kLargestPayloadBytes = 64 * 1024;

enum class TopicKind { Status, State, Event, Trend };

// [prefix/]nimbrel/v1/<ward>/bed/<bed>/<kind>: the bed name and the kind, or
// nothing when the topic is not one of this ward's or names a bed the ward
// could not have. A bridge may put a prefix before the topics it carries.
struct BedTopicParts {
    QString bed;
    TopicKind kind;
};
std::optional<BedTopicParts> ParseBedTopic(const QString& ward, const QString& topic);

struct BedStatus {
    std::int64_t session = 0; // this run of the bedside; a later run has a larger one
    bool online = false;
    bool shutdown = false;          // offline because the bedside program was closed, not lost
    std::optional<std::int64_t> ts; // absent in the will, which the broker sends
};

struct BedState {
    std::int64_t session = 0;
    Mode mode = Mode::Surface;
    Phase phase = Phase::Idle;
    double value = 0;
    double level = 0;
    bool alarmAbove = true; // the alarm side: past the level upwards
    int delayS = 0;
    bool armed = false;
    bool alarm = false;
    double flowMlH = 0;
    std::int64_t drops = 0; // in the current minute
    double dropsPerMl = 0;
    bool attached = false;
    bool soundReady = false;
    Method method = Method::Manual;
    int input = 0;
    bool led = false;
    QString status1;
    QString status2;
    std::int64_t seq = 0;
    std::int64_t ts = 0;                // the bed's clock, UTC ms
    std::optional<std::int64_t> alarms; // raised in this run; absent from bedsides before the field
};

struct BedEvent {
    std::int64_t session = 0;
    QString kind; // alarm_raised, alarm_cleared, monitoring_started, ...
    std::int64_t seq = 0;
    std::int64_t ts = 0;
    QByteArray json; // the whole payload, compact, for the history
    // The fields of a kind this version names (event::kShapes), each checked
    // and put into its member; the members the kind does not carry keep their
    // defaults. A kind the version does not name is kept with its fields unread.
    BedsidePicture fields;
    std::optional<Cause> cause; // an alarm_cleared's
};

struct TrendPoint {
    std::int64_t ts = 0; // the end of the second covered
    double min = 0;
    double max = 0;
    double last = 0;
    double level = 0;
    std::optional<std::int64_t> drops; // drops in this second, drip mode only
    int periodMs = kTrendPeriodMs;     // the length covered
    int samples = 0;                   // the samples received in it
};

template <typename T>
using Read = std::variant<T, QString>; // the message, or why it was refused

Read<BedStatus> ReadStatus(const QByteArray& payload);
Read<BedState> ReadState(const QByteArray& payload);
Read<BedEvent> ReadEvent(const QByteArray& payload);
Read<TrendPoint> ReadTrend(const QByteArray& payload);

} // namespace nimbrel::protocol
