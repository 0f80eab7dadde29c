/*
 * Builds the JSON messages the page receives. WardSnapshot goes once through the station's beds,
 * giving each bed in service a tile and each bed with a priority an alarm as well, then sorts the
 * alarms and adds the link's state and the colours. It only reads the station and keeps nothing
 * between calls, so it must run where the ward cannot change under it.
 */
#include "station/web/WardJson.h"

#include "res/StationTexts.h"
#include "station/AlarmPriorities.h"
#include "station/WardStation.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <vector>

namespace nimbrel::station::web {

namespace {

// What the bed's tile says of its alarms, most urgent first.
QStringList AlarmWords(const Bed& bed)
{
    QStringList words;
    // The mode is known only once the bed has sent a state; an alarm without one gets the second
    // wording.
    if (bed.alarm)
        words << (bed.state && bed.state->mode == Mode::Surface ? station_text::SurfacePastLevel()
                                                                : station_text::DropsStopped());
    if (bed.IsLost())
        words << station_text::Lost();
    if (bed.silentBedside)
        words << station_text::SilentBedside();
    if (bed.bagLow)
        words << station_text::BagLow();
    return words;
}

// These names are also the keys of the colours object, so the page can look up a bed's colours by
// its priority.
QString PriorityName(Priority p)
{
    switch (p) {
    case Priority::High:
        return QStringLiteral("high");
    case Priority::Medium:
        return QStringLiteral("medium");
    case Priority::Low:
        return QStringLiteral("low");
    case Priority::None:
        break;
    }
    return QStringLiteral("none");
}

// Pads to six hex digits: 0x0000ff gives "#0000ff", not "#ff". The value must hold nothing above
// the low 24 bits, or more digits come out.
QString Colour(std::uint32_t rgb) { return QStringLiteral("#%1").arg(rgb, 6, 16, QLatin1Char('0')); }

// The station's colours of each priority, so the page shows a bed as its tile does.
QJsonObject Colours()
{
    QJsonObject colours;
    for (Priority p : {Priority::None, Priority::Low, Priority::Medium, Priority::High}) {
        const AlarmSignal& s = SignalOf(p);
        colours.insert(PriorityName(p), QJsonObject{{QStringLiteral("back"), Colour(s.back)},
                                                    {QStringLiteral("ink"), Colour(s.ink)},
                                                    {QStringLiteral("offBack"), Colour(s.offBack)},
                                                    {QStringLiteral("offInk"), Colour(s.offInk)},
                                                    {QStringLiteral("periodMs"), s.periodMs},
                                                    {QStringLiteral("onMs"), s.onMs}});
    }
    return colours;
}

} // namespace

QByteArray WardSnapshot(const WardStation& station, std::int64_t nowMs)
{
    QJsonArray beds;
    // Keeps the priority beside the finished JSON, so the sort compares enum values and not their
    // names.
    struct Alarm {
        Priority priority;
        QJsonObject json;
    };
    std::vector<Alarm> alarms;
    for (const auto& [name, bed] : station.Beds()) {
        if (bed.retired)
            continue;
        const QStringList words = AlarmWords(bed);
        const Priority priority = BedPriority(bed);
        QJsonObject b{{QStringLiteral("name"), name},
                      {QStringLiteral("priority"), PriorityName(priority)},
                      {QStringLiteral("words"), QJsonArray::fromStringList(words)},
                      {QStringLiteral("paused"), bed.pausedUntilMs > nowMs}};
        // Three cases: a bed heard from shows its rate with one decimal (25 gives "25.0"), a bed
        // without any state says so, and a lost bed with an old state gets no "flow" at all, so
        // that a stale rate is not taken for a present one.
        if (bed.state && !bed.IsLost())
            b.insert(QStringLiteral("flow"), station_text::FlowRate().arg(bed.state->flowMlH, 0, 'f', 1));
        else if (!bed.state)
            b.insert(QStringLiteral("flow"), station_text::NoStateYet());
        beds.append(b);
        if (priority != Priority::None)
            alarms.push_back({priority, QJsonObject{{QStringLiteral("bed"), name},
                                                    {QStringLiteral("priority"), PriorityName(priority)},
                                                    {QStringLiteral("words"), words.join(QStringLiteral("・"))}}});
    }
    // Relies on Priority's values rising with urgency. Stable, so equal priorities keep the order
    // of Beds(): low, high, low for beds 1, 2, 3 comes out as 2, 1, 3.
    std::stable_sort(alarms.begin(), alarms.end(),
                     [](const Alarm& a, const Alarm& b) { return a.priority > b.priority; });
    QJsonArray alarmList;
    for (const Alarm& a : alarms)
        alarmList.append(a.json);
    // Put no timestamp or counter in here: WebFeed drops a picture that equals the last one byte
    // for byte, and a value that changes each time would make it send them all.
    const QJsonObject ward{{QStringLiteral("type"), QStringLiteral("ward")},
                           {QStringLiteral("ward"), station.Ward()},
                           {QStringLiteral("link"), station.LinkUp()},
                           {QStringLiteral("linkWords"), station.LinkAlarm() ? station_text::LinkLost() : QString()},
                           {QStringLiteral("cutOff"), station.WardCutOff()},
                           {QStringLiteral("colours"), Colours()},
                           {QStringLiteral("beds"), beds},
                           {QStringLiteral("alarms"), alarmList}};
    return QJsonDocument(ward).toJson(QJsonDocument::Compact);
}

QByteArray WardBeat() { return QByteArrayLiteral(R"({"type":"beat"})"); }

} // namespace nimbrel::station::web
