#include "station/web/WardJson.h"

#include "res/StationTexts.h"
#include "station/WardStation.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <vector>

namespace nimbrel::station::web {

namespace {

const QString kHigh = QStringLiteral("high");
const QString kMedium = QStringLiteral("medium");
const QString kNone = QStringLiteral("none");

// What the bed's tile would say of its alarms, most urgent first.
QStringList AlarmWords(const Bed& bed)
{
    QStringList words;
    if (bed.alarm)
        words << station_text::BedAlarm();
    if (bed.IsLost())
        words << station_text::Lost();
    if (bed.silentBedside)
        words << station_text::SilentBedside();
    if (bed.bagLow)
        words << station_text::BagLow();
    return words;
}

const QString& Priority(const Bed& bed)
{
    if (bed.alarm)
        return kHigh;
    return bed.Technical() ? kMedium : kNone;
}

} // namespace

QByteArray WardSnapshot(const WardStation& station, std::int64_t nowMs)
{
    QJsonArray beds;
    struct Alarm {
        int rank;
        QJsonObject json;
    };
    std::vector<Alarm> alarms;
    for (const auto& [name, bed] : station.Beds()) {
        if (bed.retired)
            continue;
        const QStringList words = AlarmWords(bed);
        QJsonObject b{{QStringLiteral("name"), name},
                      {QStringLiteral("priority"), Priority(bed)},
                      {QStringLiteral("words"), QJsonArray::fromStringList(words)},
                      {QStringLiteral("paused"), bed.pausedUntilMs > nowMs}};
        if (bed.state && !bed.IsLost())
            b.insert(QStringLiteral("flow"), station_text::FlowRate().arg(bed.state->flowMlH, 0, 'f', 1));
        else if (!bed.state)
            b.insert(QStringLiteral("flow"), station_text::NoStateYet());
        beds.append(b);
        if (!words.isEmpty())
            alarms.push_back(
                {bed.alarm ? 0 : 1, QJsonObject{{QStringLiteral("bed"), name},
                                                {QStringLiteral("priority"), Priority(bed)},
                                                {QStringLiteral("words"), words.join(QStringLiteral("・"))}}});
    }
    std::stable_sort(alarms.begin(), alarms.end(), [](const Alarm& a, const Alarm& b) { return a.rank < b.rank; });
    QJsonArray alarmList;
    for (const Alarm& a : alarms)
        alarmList.append(a.json);
    const QJsonObject ward{{QStringLiteral("type"), QStringLiteral("ward")},
                           {QStringLiteral("ward"), station.Ward()},
                           {QStringLiteral("link"), station.LinkUp()},
                           {QStringLiteral("linkWords"), station.LinkAlarm() ? station_text::LinkLost() : QString()},
                           {QStringLiteral("cutOff"), station.WardCutOff()},
                           {QStringLiteral("beds"), beds},
                           {QStringLiteral("alarms"), alarmList}};
    return QJsonDocument(ward).toJson(QJsonDocument::Compact);
}

QByteArray WardBeat() { return QByteArrayLiteral(R"({"type":"beat"})"); }

} // namespace nimbrel::station::web
