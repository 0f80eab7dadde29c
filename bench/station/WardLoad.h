#pragma once
// The beds of bench-station: N simulated bedsides published through one
// libmosquitto client (TCP_NODELAY, as every client of ours), written by the
// protocol's own encoder.
//
// Three plays:
//   Independent  each bed keeps a clock of its own, as real ones do: its
//                heartbeat state every 5 s at a phase of its own, its trend
//                every second at another, while monitoring;
//   Bursts       every bed's trend at the top of each second, and the
//                heartbeats in five groups: the worst case of clocks in step;
//   Idle         beds waiting to be started: a heartbeat every 5 s, nothing else.
// Alarms (not in Idle) rise at random among the beds whose tiles are on the
// screen, about four a second, each cleared after 3 s: an `alarm_raised`
// event and the state that says so, as a bedside sends them.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <queue>
#include <random>
#include <vector>

struct mosquitto;

namespace nimbrel::bench {

enum class Play { Independent, Bursts, Idle };

class WardLoad {
public:
    WardLoad(QString ward, int beds, Play play, int port);
    ~WardLoad();
    WardLoad(const WardLoad&) = delete;
    WardLoad& operator=(const WardLoad&) = delete;

    bool Ok() const { return m_ok; }
    static QString BedName(int bed);

    // Every bed's retained status and state, as a bedside starting.
    void Birth();
    // Publishes what is due by nowMs (wall clock, ms); alarms only when asked.
    void Tick(std::int64_t nowMs, bool alarms);
    // Every bed's state at once, as after a broker's restart; from then on
    // only the first `beds` beds speak: the rest fall silent together and
    // are lost at the same moment.
    void SilenceAllBut(int beds, std::int64_t nowMs);

    // When each alarm still waiting for its red tile was published, by bed.
    std::map<QString, std::int64_t>& Raised() { return m_raised; }

private:
    enum Kind { kHeartbeat, kTrend, kAlarmEnd };
    struct Due {
        std::int64_t at;
        int bed;
        Kind kind;
        bool operator>(const Due& o) const { return at > o.at; }
    };
    struct Bed {
        std::int64_t stateSeq = 0;
        std::int64_t eventSeq = 0;
        bool alarm = false;
    };

    void Send(int bed, const char* kind, const QByteArray& payload, int qos, bool retain);
    void State(int bed, std::int64_t now);
    void Trend(int bed, std::int64_t now);
    void Alarm(int bed, bool on, std::int64_t now);
    void Take(const Due& due, std::int64_t now);

    QString m_ward;
    int m_beds;
    Play m_play;
    int m_speaking;
    std::int64_t m_session;
    mosquitto* m_mosq = nullptr;
    bool m_ok = false;
    std::vector<Bed> m_bed;
    std::priority_queue<Due, std::vector<Due>, std::greater<>> m_due;
    std::int64_t m_nextAlarm = 0;
    std::int64_t m_nextSecond = 0; // Bursts: the next top of a second
    std::mt19937 m_random{20240601};
    std::map<QString, std::int64_t> m_raised;
};

} // namespace nimbrel::bench
