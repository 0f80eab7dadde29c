#pragma once
// A ward played to the station on virtual time, one line a step:
//   <ms> <verb> <args...>       time is absolute and never goes back
// Verbs that feed the station:
//   up | down                   the station's own link to the broker
//   state <bed> [key=value...]  a state from a monitoring, sounding bed, with the keys changed
//                               (seq: the bed's next; ts: now on the beds' clock; key=- leaves a key out)
//   status <bed> online|lost|shutdown [session]
//   event <bed> <kind> <seq> [ts] [session]   ts: now on the beds' clock
//   trend <bed> <drops>
//   drip <bed> <drops/min> <seconds> [jitter=<percent>] [lose=<n>]
//                               a drip of that rate, its trend a second and a plain state every
//                               5 s (the bed's heartbeat) for that long, the clock going on with
//                               it (the next line's time is after); jitter: each
//                               drop's interval off by up to that share; lose: every n-th
//                               second's trend lost on the way
//   raw <topic> <payload>       exactly as given (the topic after "nimbrel/v1/")
//   retained <step>             any step above, its messages sent as a topic's retained one
//   big <bed>                   a 10 MB state
//   clear <bed>                 an empty status and state: the bed taken out of service
//   pause <bed> | bag <bed> <ml>
//   order <bed> <n>ml/h|<n>/min [volume=<ml>] [deviation=<percent>] [minutes=<n>] | order <bed> end
//                               the nurse's order (drops/min with the bed's drip set)
//   bridges <topic>...          the bridges' notification topics the station watches
//   bridge <topic> 0|1|-|<text> a bridge's notification (-: an empty one)
// Verbs that check it (a failed check names its line):
//   expect <bed> <flag>...      alarm lost lost:will lost:silence closed silent baglow paused
//                               retired deviation freeflow volume, or !flag for "not"
//   sound none|low|medium|high
//   priority <bed> none|low|medium|high   the bed's highest condition (AlarmPriorities.h)
//   cutoff yes|no               the station hears no bed: a bridge on the way is down
//   refused <n> | beds <n> | records <kind> <n> | nobed <bed>
//   last <kind> <detail>        the detail of the latest record of the kind
//   when <kind> <ms>            the time of the latest record of the kind
//   soundchanges <n>            how often the sound wanted has changed
//   heard <bed> <ms>            when the bed was last heard (the station's clock)
//   left <bed> <ml> | empty-in <bed> <minutes> | infused <bed> <ml> | given <bed> <ml>
//   rate <bed> <window s> <n>/min|<n>ml/h <percent> | rate <bed> <window s> none
//                               the bed's rate over the window, within that share of n
#include "station/WardStation.h"
#include "support/VirtualTime.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <random>
#include <utility>
#include <vector>

namespace nimbrel::station {

class StationScript final : public StationListener {
public:
    StationScript();

    // Runs every line; the faults found, one a line, or an empty list.
    QStringList Run(const QString& script);

    WardStation& Station() { return m_station; }
    const std::vector<Record>& Records() const { return m_records; }
    int Changes() const { return m_changes; }
    // The beds named as changed since the last call, in the order named.
    QStringList TakeChangedBeds() { return std::exchange(m_changedBeds, {}); }

    void OnRecord(const Record& r) override { m_records.push_back(r); }
    void OnTrend(const QString&, const TrendPoint&) override { ++m_trends; }
    void OnBag(const QString&, const Bag&) override {}
    void OnBedChanged(const QString& bed) override { m_changedBeds << bed; }
    void OnBedForgotten(const QString& bed) override
    {
        if (m_onForgotten)
            m_onForgotten(bed);
    }
    // What holds a bed's picture besides the station (a window) hears of its going.
    void OnForgotten(std::function<void(const QString&)> hook) { m_onForgotten = std::move(hook); }
    void OnChanged() override
    {
        ++m_changes;
        const Sound now = m_station.SoundWanted();
        m_soundChanges += now != m_sound;
        m_sound = now;
    }

private:
    QString Step(const QStringList& words);
    void Send(const QString& topic, const QByteArray& payload);
    QString Expect(const QString& bed, const QStringList& flags);
    void SendTrend(const QString& bed, qint64 drops);
    void Drip(const QString& bed, double perMinute, int seconds, const QStringList& options);
    QString Rate(const QString& bed, const QStringList& words) const;
    void Order(const QString& bed, const QStringList& words);

    VirtualClock m_clock;
    WardStation m_station;
    std::vector<Record> m_records;
    int m_changes = 0;
    QStringList m_changedBeds;
    std::function<void(const QString&)> m_onForgotten;
    int m_trends = 0;
    std::map<QString, int> m_seq; // the last state's seq of each bed
    struct Dripping {
        double nextDropMs = -1; // the station's clock
        std::minstd_rand random{23};
    };
    std::map<QString, Dripping> m_drips; // each bed's drip goes on from one line to the next
    bool m_retained = false;
    Sound m_sound = Sound::None;
    int m_soundChanges = 0;
};

// The JSON of a bed's state (session 1, seq 1): monitoring in drip mode, armed, sounding, no
// alarm, with each "key=value" of `changes` put in (a value that is not a
// number, true or false is taken as a string).
QByteArray StatePayload(const QStringList& changes);

} // namespace nimbrel::station
