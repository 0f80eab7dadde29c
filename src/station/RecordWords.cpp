/*
 * Turns the kind and detail codes of a history record into display text. KindInWords is a plain
 * table lookup, while DetailInWords first goes by the kind, because that decides how the detail is
 * written: as JSON for a bed's events, as a fixed pattern for orders, their alarms and pauses, or
 * as a short code looked up in a table. Nothing here changes a record, and apart from the regular
 * expressions, built once and kept, no state lasts between calls.
 */
#include "station/RecordWords.h"

#include "protocol/WardProtocol.h"
#include "res/StationTexts.h"
#include "station/BedTile.h"
#include "station/WardStation.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <utility>

namespace nimbrel::station {

namespace {

using Words = QString (*)();

// The table holds functions rather than finished texts, so only the matching entry's text is
// fetched. An empty result means the code is not in the table, and the callers test for that to
// fall back on the code itself.
template <std::size_t N>
QString Find(const std::pair<QString, Words> (&table)[N], const QString& code)
{
    for (const auto& [key, words] : table)
        if (key == code)
            return words();
    return {};
}

// What a bed's event says, from its JSON: the kind in words, with the value
// against the level when it carries them.
QString EventInWords(const QString& json)
{
    namespace ev = protocol::event;
    const std::pair<QString, Words> kEvents[] = {
        {QLatin1String(ev::kAlarmRaised), station_text::EventAlarmRaised},
        {QLatin1String(ev::kAlarmCleared), station_text::EventAlarmCleared},
        {QLatin1String(ev::kMonitoringStarted), station_text::EventMonitoringStarted},
        {QLatin1String(ev::kMonitoringStopped), station_text::EventMonitoringStopped},
        {QLatin1String(ev::kCalibrated), station_text::EventCalibrated},
        {QLatin1String(ev::kBoardAttached), station_text::EventBoardAttached},
        {QLatin1String(ev::kBoardDetached), station_text::EventBoardDetached},
        {QLatin1String(ev::kSettingsChanged), station_text::EventSettingsChanged},
        {QLatin1String(ev::kSettingsSaved), station_text::EventSettingsSaved},
    };
    // Text that is not JSON, or is not a JSON object, gives an empty object here. The kind is then
    // empty and matches no entry, so such a detail comes back unchanged by the same path as an
    // unknown kind.
    const QJsonObject o = QJsonDocument::fromJson(json.toUtf8()).object();
    const QString kind = o.value(QLatin1String(protocol::field::kKind)).toString();
    QString words = Find(kEvents, kind);
    if (words.isEmpty())
        return json;
    const QJsonValue value = o.value(QLatin1String(protocol::field::kValue));
    const QJsonValue level = o.value(QLatin1String(protocol::field::kLevel));
    if (!value.isDouble() || !level.isDouble())
        return words;
    return station_text::DetailValueLevel().arg(words).arg(value.toDouble()).arg(level.toDouble());
}

// An order as recorded (OrderDetail): "120.0 ml/h, 500 ml, ±25 % 2 min";
// a detail of another shape is shown as it is.
QString OrderInWords(const QString& detail)
{
    // The groups are rate, volume, percent and minutes: "120.0 ml/h, 500 ml, ±25 % 2 min" gives
    // 120.0, 500, 25 and 2. The volume with its comma is optional, so "120.0 ml/h, ±25 % 2 min"
    // matches too and leaves group 2 uncaptured. This pattern must change together with the text
    // that is recorded, or orders will be shown as raw codes.
    static const QRegularExpression kOrder(QStringLiteral("^([\\d.]+) ml/h(?:, ([\\d.]+) ml)?, ±(\\d+) % (\\d+) min$"));
    const auto m = kOrder.match(detail);
    if (!m.hasMatch())
        return detail;
    const QString volume = m.hasCaptured(2) ? station_text::DetailOrderVolume().arg(m.captured(2)) : QString();
    // All four go in with one arg() call, which fills the places in a single pass, so text already
    // put in is not searched for places again.
    return station_text::DetailOrder().arg(m.captured(1), volume, m.captured(3), m.captured(4));
}

// An order's alarm, with the rate it was judged on or the volume run in.
QString OrderAlarmInWords(const QString& detail)
{
    // In "80 drops/min, ordered 120.0 ml/h, ±25 % 2 min" the first group is 80 and the second is
    // everything after "ordered", which OrderInWords then translates. An order it can't read stays
    // raw inside the translated sentence.
    static const QRegularExpression kRate(QStringLiteral("^(\\S+) drops/min, ordered (.+)$"));
    if (const auto m = kRate.match(detail); m.hasMatch())
        return station_text::DetailRateOrdered().arg(m.captured(1), OrderInWords(m.captured(2)));
    static const QRegularExpression kGiven(QStringLiteral("^([\\d.]+) ml run in$"));
    if (const auto m = kGiven.match(detail); m.hasMatch())
        return station_text::DetailGiven().arg(m.captured(1));
    return detail;
}

} // namespace

QString KindInWords(const QString& kind)
{
    namespace r = record;
    const std::pair<QString, Words> kKinds[] = {
        {r::kAlarm, station_text::KindAlarm},
        {r::kAlarmEnd, station_text::KindAlarmEnd},
        {r::kLost, station_text::KindLost},
        {r::kFound, station_text::KindFound},
        {r::kClosed, station_text::KindClosed},
        {r::kRetired, station_text::KindRetired},
        {r::kSilentBedside, station_text::KindSilentBedside},
        {r::kSilentBedsideEnd, station_text::KindSilentBedsideEnd},
        {r::kBagLow, station_text::KindBagLow},
        {r::kBagLowEnd, station_text::KindBagLowEnd},
        {r::kLinkLost, station_text::KindLinkLost},
        {r::kLinkBack, station_text::KindLinkBack},
        {r::kBridgeDown, station_text::KindBridgeDown},
        {r::kBridgeUp, station_text::KindBridgeUp},
        {r::kPause, station_text::KindPause},
        {r::kPauseEnd, station_text::KindPauseEnd},
        {r::kBagSet, station_text::KindBagSet},
        {r::kEvent, station_text::KindEvent},
        {r::kEventLate, station_text::KindEventLate},
        {r::kEventsMissed, station_text::KindEventsMissed},
        {r::kMissedAlarm, station_text::KindMissedAlarm},
        {r::kRefused, station_text::KindRefused},
        {r::kForgotten, station_text::KindForgotten},
        {r::kOrder, station_text::KindOrder},
        {r::kOrderEnd, station_text::KindOrderEnd},
        {r::kRateDeviation, station_text::KindRateDeviation},
        {r::kRateDeviationEnd, station_text::KindRateDeviationEnd},
        {r::kFreeFlow, station_text::KindFreeFlow},
        {r::kFreeFlowEnd, station_text::KindFreeFlowEnd},
        {r::kVolumeReached, station_text::KindVolumeReached},
        {r::kVolumeReachedEnd, station_text::KindVolumeReachedEnd},
    };
    const QString words = Find(kKinds, kind);
    return words.isEmpty() ? kind : words;
}

QString DetailInWords(const QString& kind, const QString& detail)
{
    // These kinds return before the table at the end, so a raw event is not taken for one of its
    // codes.
    if (kind == record::kEvent || kind == record::kEventLate)
        return EventInWords(detail);
    // The detail "state" is shown as nothing. Any other alarm detail is returned untouched and
    // does not reach the table below, even if it equals one of its codes.
    if (kind == record::kAlarm || kind == record::kAlarmEnd)
        return detail == QLatin1String("state") ? QString() : detail;
    if (kind == record::kPause) {
        // Duration is given milliseconds, so "120 s" is passed on as 120000. A pause detail of
        // another shape does not return here but goes on to the table.
        static const QRegularExpression kSeconds(QStringLiteral("^(\\d+) s$"));
        if (const auto m = kSeconds.match(detail); m.hasMatch())
            return station_text::DetailPause().arg(Duration(m.captured(1).toLongLong() * 1000));
    }
    // What the order said and what its alarms were judged on.
    if (kind == record::kOrder)
        return OrderInWords(detail);
    // The end of an alarm takes the same path as its start. A detail matching neither pattern,
    // such as a short code, comes back as it is and is not looked up below.
    if (kind == record::kRateDeviation || kind == record::kRateDeviationEnd || kind == record::kFreeFlow ||
        kind == record::kFreeFlowEnd || kind == record::kVolumeReached || kind == record::kVolumeReachedEnd)
        return OrderAlarmInWords(detail);
    const std::pair<QString, Words> kDetails[] = {
        {QStringLiteral("will"), station_text::DetailWill},
        {QStringLiteral("silence"), station_text::DetailSilence},
        {QStringLiteral("alarms ended"), station_text::DetailAlarmsEnded},
        {QStringLiteral("new alarm"), station_text::DetailNewAlarm},
        {QStringLiteral("time"), station_text::DetailTimeUp},
        {QStringLiteral("not reached"), station_text::DetailNotReached},
        {QStringLiteral("new order"), station_text::DetailNewOrder},
        {QStringLiteral("by hand"), station_text::DetailByHand},
        {QStringLiteral("new bag"), station_text::DetailNewBag},
    };
    // Only a whole, exact match counts, including case: "new bag" is found, "New bag" is not and
    // would be shown as written.
    const QString words = Find(kDetails, detail);
    return words.isEmpty() ? detail : words;
}

} // namespace nimbrel::station
