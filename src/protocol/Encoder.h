#pragma once
// The payloads of docs/ward-protocol.md, made from pictures of the record.
// Every field is written by the tables of WardProtocol.h and PictureFields.h,
// which the reader reads by: a number outside its range (a damaged settings
// file's) is written at its nearest bound, so a bedside never writes what a
// station refuses.
#include "protocol/BedsidePicture.h"

#include <QByteArray>
#include <QJsonObject>

#include <cstdint>
#include <optional>

namespace nimbrel::protocol {

QByteArray StatusOnline(std::int64_t session, std::int64_t ts);
QByteArray StatusWill(std::int64_t session);
QByteArray StatusShutdown(std::int64_t session, std::int64_t ts);

QByteArray StateMessage(std::int64_t session, std::int64_t seq, std::int64_t ts, const BedsidePicture& p);

// The fields an event of the kind carries beside schema, session, seq, ts and
// kind, as its shape (event::kShapes) names them; `cause` for an alarm_cleared.
QJsonObject EventFields(const char* kind, const BedsidePicture& p, Cause cause = Cause::ValueReturned);
QJsonObject AlarmRaisedFields(const BedsidePicture& p);
QJsonObject AlarmClearedFields(const BedsidePicture& p, Cause cause);
QJsonObject MonitoringStartedFields(const BedsidePicture& p);
QJsonObject MonitoringStoppedFields(const BedsidePicture& p);
QJsonObject CalibratedFields(const BedsidePicture& p);
QJsonObject BoardFields(const BedsidePicture& p);
QJsonObject SettingsFields(const BedsidePicture& p);

QByteArray EventMessage(std::int64_t session, std::int64_t seq, std::int64_t ts, const char* kind,
                        const QJsonObject& fields);

struct TrendSecond {
    std::int64_t end = 0; // UTC ms
    int periodMs = 0;
    int samples = 0;
    std::int32_t min = 0;
    std::int32_t max = 0;
    std::int32_t last = 0;
    std::int32_t level = 0;
    std::optional<std::int32_t> drops; // drip mode only
};

QByteArray TrendMessage(std::int64_t session, const TrendSecond& t);

} // namespace nimbrel::protocol
