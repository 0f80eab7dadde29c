#pragma once
// The station's picture of its ward and its alarms, fed with the messages
// the beds publish and driven by the panel timers; no window, no network.
//
// The alarm conditions (their priorities in AlarmPriorities.h):
//   a bed's alarm: its state says `alarm: true` or its event `alarm_raised`
//   arrives, until a later state or `alarm_cleared`; a lost bed: its will
//   (`online: false`, not a shutdown) arrives, or no state for kSilenceMs; a
//   silent bedside: `sound_ready` false while monitoring; a bag near empty
//   (kBagLowShare left or kBagLowMs at the current rate); the station's own
//   link to the broker lost; and against the order entered for the bed
//   (InfusionOrder.h): free flow, a rate off the order, the volume reached.
// A bed whose program was closed (`reason: shutdown`) is shown as closed, not
// as an alarm. A bed taken out of service (its retained status or state
// cleared by an empty message) is retired: no tile, no alarm, no record of
// silence, and never sounds, until it speaks again (its status or state).
//
// No number in a message can hide a bed's current run: the run is what the
// bed's last birth (`online: true`) said, whatever its session, and a birth
// after a close starts a new run even with the session it had; a will, state
// or event of another session is stale. Numbers (`seq`) are judged within the
// run by their steps (SeqSteps.h), so a wild one blocks nothing after it. The
// bed's times (`ts`) are shown and stored, never used to order or to drop.
// Only a state raises or ends a bed's alarm at the station: an event tells
// the history what happened. A bed closed in alarm ends its alarms with its
// close. A will that comes after the bed fell silent is no return: the bed
// stays lost, and its "last heard" stays the bed's own last message.
// Retained messages on `event` and `trend` are refused: those kinds are
// never retained, so a retained one is not the bed's.
//
// Nothing is missed silently. An event that comes before the bed's first
// live state (not the retained one a subscription hands out) since its birth
// or since the station's link came back was held in a queue (the bed's while its broker was away, the station's while
// it was): it is recorded at the bed's own time as delivered late and never sounds. An alarm the station never showed
// live (raised and ended between two states, or told only by late events) is recorded as missed; so are the alarms a
// state's count (`alarms`) tells of that never arrived at all, and a gap in a run's event numbers is recorded as events
// missed. Per bed, the station's sound can be paused for kPauseMs; what is seen stays, and any alarm that rises at that
// bed afterwards ends the pause. The station never sends anything to a bed.
//
// Every alarm that rises or ends, every event of a bed, every pause and every
// refused message is handed to the listener's OnRecord before the listener
// hears that anything changed, so a record is kept before it is shown.
#include "platform/PanelTimers.h"
#include "protocol/Decoder.h"
#include "protocol/WardProtocol.h"
#include "station/BedDeadlines.h"
#include "station/BridgeWatch.h"
#include "station/DripRate.h"
#include "station/InfusionOrder.h"
#include "station/SeqSteps.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace nimbrel::station {

// The station speaks of the beds in the protocol's own terms.
using protocol::BedEvent;
using protocol::BedState;
using protocol::BedStatus;
using protocol::Mode;
using protocol::Phase;
using protocol::Read;
using protocol::TopicKind;
using protocol::TrendPoint;

// Three heartbeats without a state: the bed is lost.
inline constexpr int kSilenceMs = 3 * protocol::kHeartbeatMs;
inline constexpr int kPauseMs = 2 * 60 * 1000;
inline constexpr int kFirstLinkMs = 10000;
inline constexpr double kBagLowShare = 0.10;
inline constexpr std::int64_t kBagLowMs = 15 * 60 * 1000;
// A ward of more is refused bed by bed: a publisher inventing names could
// otherwise grow the station without bound.
inline constexpr std::size_t kMostBeds = 4000;
// A ward turns over: when the cap is reached, a bed out of service, or one
// not heard for a day, gives its place to a new one.
inline constexpr std::int64_t kForgetSilentMs = 24LL * 60 * 60 * 1000;

// In rising priority (AlarmPriorities.h).
enum class Sound { None, Low, Medium, High };
// How a bed is heard: it speaks, its will came, it fell silent, or it was closed.
enum class Reach { Heard, Will, Silence, Closed };

struct Bag {
    double bagMl = 0;    // 0: no bag entered
    double usedMl = 0;   // run in since the bag was hung, from the drops of the trend
    InfusionOrder order; // what runs from it, ended with it
};

struct Bed {
    QString name;
    int index = 0; // in order of appearance; names the bed's timers
    bool online = false;
    std::optional<BedState> state;
    std::int64_t lastHeardMs = 0; // station clock, the bed's own last message (a will is the broker's)
    bool runKnown = false;
    std::int64_t session = 0; // the bed's run its messages are applied from
    SeqSteps stateSeqs;       // within the run
    SeqSteps eventSeqs;
    bool pictureFresh = false; // a live state came since the bed's birth and the station's link's return
    struct Raise {
        std::int64_t ts = 0; // the bed's time
        bool late = false;
    };
    std::optional<Raise> unshownRaise;           // an alarm_raised no state has shown yet
    std::optional<std::int64_t> alarmsAccounted; // of the run: shown, told missed, or before the station watched
    std::int64_t missedAlarms = 0;               // in this run, shown on the tile
    double infusedMl = 0;                        // since monitoring started, from the drops of the trend
    DripRate rate;                               // of this monitoring, from the drops of the trend
    Reach reach = Reach::Heard;
    bool alarm = false;
    bool silentBedside = false;
    bool bagLow = false;
    bool rateDeviation = false; // against the order
    bool freeFlow = false;
    bool volumeReached = false;
    OrderWatch orderWatch;
    Bag bag;
    std::int64_t pausedUntilMs = 0; // 0: the station's sound is not paused
    bool retired = false;           // taken out of service: not shown

    bool IsLost() const { return reach == Reach::Will || reach == Reach::Silence; }
    bool Technical() const { return IsLost() || silentBedside || bagLow; }
    bool OrderAlarm() const { return rateDeviation || freeFlow || volumeReached; }
    bool AnyAlarm() const { return alarm || Technical() || OrderAlarm(); }
    double RemainingMl() const { return bag.bagMl - bag.usedMl; }
    // Time to empty at the current rate, when there is one.
    std::optional<std::int64_t> MsToEmpty() const;
};

// Which of a bed's events: its run and number (what makes it one event,
// however often it is delivered), and the bed's time.
struct EventKey {
    std::int64_t session = 0;
    std::int64_t seq = 0;
    std::int64_t ts = 0;
};

struct Record {
    std::int64_t ms = 0; // station clock, UTC ms
    QString bed;         // empty for the station's own
    QString kind;        // one of record::
    QString detail;
    std::optional<EventKey> event = std::nullopt; // a bed's event, told as it came
};

// The kinds of record, as kept in the history.
namespace record {
inline const QString kAlarm = QStringLiteral("alarm");
inline const QString kAlarmEnd = QStringLiteral("alarm_end");
inline const QString kLost = QStringLiteral("lost");
inline const QString kFound = QStringLiteral("found");
inline const QString kClosed = QStringLiteral("closed");
inline const QString kRetired = QStringLiteral("retired");
inline const QString kForgotten = QStringLiteral("forgotten");
inline const QString kSilentBedside = QStringLiteral("silent_bedside");
inline const QString kSilentBedsideEnd = QStringLiteral("silent_bedside_end");
inline const QString kBagLow = QStringLiteral("bag_low");
inline const QString kBagLowEnd = QStringLiteral("bag_low_end");
inline const QString kLinkLost = QStringLiteral("link_lost");
inline const QString kLinkBack = QStringLiteral("link_back");
inline const QString kBridgeDown = QStringLiteral("bridge_down");
inline const QString kBridgeUp = QStringLiteral("bridge_up");
inline const QString kPause = QStringLiteral("pause");
inline const QString kPauseEnd = QStringLiteral("pause_end");
inline const QString kBagSet = QStringLiteral("bag_set");
inline const QString kOrder = QStringLiteral("order");
inline const QString kOrderEnd = QStringLiteral("order_end");
inline const QString kRateDeviation = QStringLiteral("rate_deviation");
inline const QString kRateDeviationEnd = QStringLiteral("rate_deviation_end");
inline const QString kFreeFlow = QStringLiteral("free_flow");
inline const QString kFreeFlowEnd = QStringLiteral("free_flow_end");
inline const QString kVolumeReached = QStringLiteral("volume_reached");
inline const QString kVolumeReachedEnd = QStringLiteral("volume_reached_end");
inline const QString kEvent = QStringLiteral("event");
inline const QString kEventLate = QStringLiteral("event_late");
inline const QString kEventsMissed = QStringLiteral("events_missed");
inline const QString kMissedAlarm = QStringLiteral("missed_alarm");
inline const QString kRefused = QStringLiteral("refused");
} // namespace record

class StationListener {
public:
    virtual ~StationListener() = default;
    virtual void OnRecord(const Record& r) = 0;
    virtual void OnTrend(const QString& bed, const TrendPoint& point) = 0;
    virtual void OnBag(const QString& bed, const Bag& bag) = 0;
    // Names a bed whose picture may have changed, before the OnChanged that
    // follows: a window of many beds repaints only those.
    virtual void OnBedChanged(const QString& /*bed*/) {}
    // The bed is about to be dropped to free its place: what holds its
    // picture lets go of it now.
    virtual void OnBedForgotten(const QString& /*bed*/) {}
    virtual void OnChanged() = 0;
};

class WardStation {
public:
    using Clock = std::function<std::int64_t()>;

    WardStation(QString ward, std::unique_ptr<IPanelTimers> timers, Clock clock, StationListener& listener);

    // retained: the broker sent it as the topic's retained message.
    void OnMessage(const QString& topic, const QByteArray& payload, bool retained = false);
    void OnLinkUp();
    void OnLinkDown();
    // The notification topics of the bridges between the ward and the station's broker.
    void WatchBridges(const QStringList& topics) { m_bridges = BridgeWatch(topics); }

    // The nurse's acts. Pausing a bed without an alarm does nothing.
    void PauseSound(const QString& bed);
    void SetBag(const QString& bed, double bagMl);
    // A bag kept from an earlier run of the station, with its order.
    void RestoreBag(const QString& bed, const Bag& bag);
    // The order of the bag hung (rate 0: ended by hand); it ends the one before and its alarms.
    void SetOrder(const QString& bed, const InfusionOrder& order);
    // How far and how long a drip may stray, unless its order says otherwise.
    void SetOrderTolerance(const OrderTolerance& t) { m_tolerance = t; }
    const OrderTolerance& DefaultTolerance() const { return m_tolerance; }

    const std::map<QString, Bed>& Beds() const { return m_beds; }
    const QString& Ward() const { return m_ward; }
    bool LinkUp() const { return m_linkUp; }
    // The link is down and that is an alarm: it was lost, or never made in kFirstLinkMs.
    bool LinkAlarm() const { return !m_linkUp && m_linkAlarmDue; }
    // The station is connected but a bridge on the way says the ward is gone:
    // one alarm for the ward, every bed's picture unknown, none lost alone.
    bool WardCutOff() const { return m_linkUp && m_bridges.AnyDown(); }
    const BridgeWatch& Bridges() const { return m_bridges; }
    std::int64_t Refused() const { return m_refused; }
    Sound SoundWanted() const;
    // Changes whenever the set of beds to show changes (a bed appears, is retired or returns).
    int Layout() const { return m_layout; }
    std::int64_t Now() const { return m_clock(); }

private:
    static constexpr int kFirstLinkTimer = 0;
    static constexpr int kDeadlineTimer = 1; // every bed's deadlines, BedDeadlines.h

    Bed* Find(const QString& name);
    Bed* Admit(const QString& name);
    // Drops the bed out of service or silent longest (for a day at least); false when none may go.
    bool ForgetOne();
    void OnTimer(int id);
    void Retire(const QString& name);
    template <typename T, typename Apply>
    void Take(const QString& name, const char* kind, const Read<T>& read, bool makesBed, Apply apply);
    void OnBridge(const QString& topic, const QByteArray& payload);
    // Whether the beds can be heard changed: their silence is watched only while they can.
    void ListenToBeds(bool heard);
    void OnStatus(Bed& bed, const BedStatus& s, bool retained);
    void OnState(Bed& bed, const BedState& s, bool retained);
    void OnEvent(Bed& bed, const BedEvent& e);
    void Refuse(const QString& bed, const QString& why);

    // Sets one of the bed's alarm conditions; a change is recorded, a rise
    // ends a pause and the end of the last one ends it too.
    void SetCondition(Bed& bed, bool Bed::*condition, bool on, const QString& raised, const QString& ended,
                      const QString& detail);
    void SetAlarm(Bed& bed, bool on, const QString& why);
    void SetReach(Bed& bed, Reach reach);
    void SetSilentBedside(Bed& bed, bool on);
    void SetBagLow(Bed& bed, bool on);
    void Rising(Bed& bed);
    void EndPause(Bed& bed, const QString& why);
    // Whether a message of `session` is of the bed's run; the first message
    // of a bed starts the run it tells of.
    bool OfRun(Bed& bed, std::int64_t session);
    void StartRun(Bed& bed, std::int64_t session, bool watchedFromBirth);
    void Heard(Bed& bed) { bed.lastHeardMs = m_clock(); }
    void EndConditions(Bed& bed, const QString& why);
    void OnTrend(Bed& bed, const TrendPoint& t);
    void CheckBag(Bed& bed);
    void EndOrder(Bed& bed, const QString& why);
    void JudgeOrder(Bed& bed);
    void SetOrderAlarms(Bed& bed, const OrderWatch::Verdict& v, bool volumeReached);
    void WatchSilence(Bed& bed);

    void Emit(const QString& bed, const QString& kind, const QString& detail = {});
    void EmitAt(std::int64_t ms, const QString& bed, const QString& kind, const QString& detail);
    void EmitEvent(std::int64_t ms, const QString& bed, const QString& kind, const BedEvent& e);
    // What a state says of the run's alarms, against what the station saw.
    void AccountAlarms(Bed& bed, const BedState& s);
    void Missed(Bed& bed, std::int64_t count, std::int64_t ms, const QString& why);
    void MissedUnshown(Bed& bed); // the alarm of the raise no state showed
    void Schedule(const Bed& bed, BedDeadlines::Kind kind, std::int64_t inMs);
    void Unschedule(const Bed& bed, BedDeadlines::Kind kind);
    // The one timer set for the earliest deadline.
    void ArmDeadlineTimer();

    QString m_ward;
    std::unique_ptr<IPanelTimers> m_timers;
    BedDeadlines m_deadlines;
    std::optional<std::int64_t> m_deadlineArmedFor;
    Clock m_clock;
    StationListener& m_listener;
    std::map<QString, Bed> m_beds;
    std::map<int, QString> m_byIndex;
    int m_nextIndex = 0;
    bool m_linkUp = false;
    BridgeWatch m_bridges;
    OrderTolerance m_tolerance;
    bool m_linkAlarmDue = false;
    int m_layout = 0;
    std::int64_t m_refused = 0;
    std::int64_t m_lastRefusalRecordMs = -1;
};

} // namespace nimbrel::station
