#include "station/WardStation.h"

#include "config/WardConfig.h"
#include "station/AlarmPriorities.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace nimbrel::station {

namespace {

constexpr qsizetype kLongestDetail = 120;
constexpr std::int64_t kRefusalRecordGapMs = 1000;

QString Printable(const QString& s)
{
    QString out;
    for (QChar c : s.left(kLongestDetail))
        out += c.isPrint() ? c : QChar(u'?');
    return out;
}

} // namespace

std::optional<std::int64_t> Bed::MsToEmpty() const
{
    if (bag.bagMl <= 0 || !state || state->phase != Phase::Monitoring || state->flowMlH <= 0)
        return std::nullopt;
    const double remaining = std::max(RemainingMl(), 0.0);
    return static_cast<std::int64_t>(std::llround(remaining / state->flowMlH * 3600.0 * 1000.0));
}

WardStation::WardStation(QString ward, std::unique_ptr<IPanelTimers> timers, Clock clock, StationListener& listener)
    : m_ward(std::move(ward)), m_timers(std::move(timers)), m_clock(std::move(clock)), m_listener(listener)
{
    m_timers->SetHandler([this](int id) { OnTimer(id); });
    m_timers->SetTimer(kFirstLinkTimer, kFirstLinkMs);
}

Bed* WardStation::Find(const QString& name)
{
    auto it = m_beds.find(name);
    return it == m_beds.end() ? nullptr : &it->second;
}

Bed* WardStation::Admit(const QString& name)
{
    if (Bed* bed = Find(name))
        return bed;
    if (m_beds.size() >= kMostBeds && !ForgetOne())
        return nullptr;
    Bed bed;
    bed.name = name;
    bed.lastHeardMs = m_clock(); // known since now, at least
    bed.index = m_nextIndex++;   // never one of a bed forgotten, whose deadlines are gone with it
    m_byIndex[bed.index] = name;
    ++m_layout;
    return &m_beds.emplace(name, std::move(bed)).first->second;
}

bool WardStation::ForgetOne()
{
    const std::int64_t now = m_clock();
    const Bed* oldest = nullptr;
    for (const auto& [name, bed] : m_beds) {
        const bool mayGo = bed.retired || (bed.reach != Reach::Heard && now - bed.lastHeardMs >= kForgetSilentMs);
        // Out of service first, then the one silent longest.
        if (mayGo && (!oldest || (bed.retired && !oldest->retired) ||
                      (bed.retired == oldest->retired && bed.lastHeardMs < oldest->lastHeardMs)))
            oldest = &bed;
    }
    if (!oldest)
        return false;
    const QString name = oldest->name;
    const QString why = oldest->retired ? record::kRetired
                                        : QStringLiteral("silent for %1 h").arg((now - oldest->lastHeardMs) / 3600000);
    Unschedule(*oldest, BedDeadlines::Kind::Silence);
    Unschedule(*oldest, BedDeadlines::Kind::Pause);
    m_listener.OnBedForgotten(name);
    m_byIndex.erase(oldest->index);
    m_beds.erase(name);
    ++m_layout;
    Emit(name, record::kForgotten, why);
    return true;
}

void WardStation::OnMessage(const QString& topic, const QByteArray& payload, bool retained)
{
    if (m_bridges.Watches(topic))
        return OnBridge(topic, payload);
    const std::optional<protocol::BedTopicParts> t = protocol::ParseBedTopic(m_ward, topic);
    if (!t) {
        Refuse({}, QStringLiteral("topic \"%1\"").arg(topic));
        m_listener.OnChanged();
        return;
    }
    // An empty retained status or state is how a bed is taken out of service.
    if (payload.isEmpty() && (t->kind == TopicKind::Status || t->kind == TopicKind::State)) {
        Retire(t->bed);
        m_listener.OnBedChanged(t->bed);
        m_listener.OnChanged();
        return;
    }
    if (retained && (t->kind == TopicKind::Event || t->kind == TopicKind::Trend)) {
        // A bed never retains these; one left on the topic would be told
        // again to every station that starts.
        Refuse(Find(t->bed) ? t->bed : QString(),
               QStringLiteral("retained %1")
                   .arg(QLatin1String(t->kind == TopicKind::Event ? protocol::kEvent : protocol::kTrend)));
        m_listener.OnChanged();
        return;
    }
    switch (t->kind) {
    case TopicKind::Status:
        return Take(t->bed, "status", protocol::ReadStatus(payload), true,
                    [this, retained](Bed& b, const BedStatus& s) { OnStatus(b, s, retained); });
    case TopicKind::State:
        return Take(t->bed, "state", protocol::ReadState(payload), true,
                    [this, retained](Bed& b, const BedState& s) { OnState(b, s, retained); });
    case TopicKind::Event:
        return Take(t->bed, "event", protocol::ReadEvent(payload), true,
                    [this](Bed& b, const BedEvent& e) { OnEvent(b, e); });
    case TopicKind::Trend:
        // A trend alone makes no bed: it is not retained, so a bed that
        // matters has sent its state first.
        return Take(t->bed, "trend", protocol::ReadTrend(payload), false,
                    [this](Bed& b, const TrendPoint& p) { OnTrend(b, p); });
    }
}

template <typename T, typename Apply>
void WardStation::Take(const QString& name, const char* kind, const Read<T>& read, bool makesBed, Apply apply)
{
    // A refused message of a bed not yet seen makes no tile: a name alone is not a bed.
    Bed* bed = Find(name);
    if (const auto* why = std::get_if<QString>(&read)) {
        Refuse(bed ? name : QString(), QLatin1String(kind) + QStringLiteral(": ") + *why);
    } else if (!bed && makesBed && !(bed = Admit(name))) {
        Refuse({}, QStringLiteral("more than %1 beds").arg(kMostBeds));
    } else if (bed) {
        if (bed->retired && makesBed) {
            bed->retired = false; // back in service
            ++m_layout;
        }
        apply(*bed, std::get<T>(read));
        m_listener.OnBedChanged(name);
    }
    m_listener.OnChanged();
}

bool WardStation::OfRun(Bed& bed, std::int64_t session)
{
    if (!bed.runKnown)
        StartRun(bed, session, false);
    return session == bed.session;
}

void WardStation::StartRun(Bed& bed, std::int64_t session, bool watchedFromBirth)
{
    bed.runKnown = true;
    bed.session = session;
    bed.stateSeqs = SeqSteps(watchedFromBirth);
    bed.eventSeqs = SeqSteps(watchedFromBirth);
    bed.unshownRaise.reset();
    // A run joined on its way: the alarms before the station watched are not its to miss.
    bed.alarmsAccounted = watchedFromBirth ? std::optional<std::int64_t>(0) : std::nullopt;
    bed.missedAlarms = 0;
}

void WardStation::OnStatus(Bed& bed, const BedStatus& s, bool retained)
{
    if (s.online) {
        // A birth: the run is the one it tells of. The same session again
        // after a will is the same program reconnected, its numbers going
        // on; after a close, or with another session, a new run begins.
        if (!bed.runKnown || s.session != bed.session || bed.reach == Reach::Closed)
            StartRun(bed, s.session, !retained);
        bed.pictureFresh = false; // what the bed held while away comes before its state
        Heard(bed);
        bed.online = true;
        SetReach(bed, Reach::Heard);
        WatchSilence(bed);
        return;
    }
    // A will or a farewell of another run is stale; one after the close is too.
    if (!OfRun(bed, s.session) || bed.reach == Reach::Closed)
        return;
    bed.online = false;
    Unschedule(bed, BedDeadlines::Kind::Silence);
    if (!s.shutdown) {
        // The broker's word, not the bed's: "last heard" stays the bed's own.
        SetReach(bed, Reach::Will);
        return;
    }
    Heard(bed);
    SetReach(bed, Reach::Closed);
    // What a closed bed showed is no longer a live alarm at the station.
    EndConditions(bed, record::kClosed);
}

void WardStation::OnState(Bed& bed, const BedState& s, bool retained)
{
    if (!OfRun(bed, s.session) || bed.stateSeqs.Take(s.seq).repeat)
        return; // another run's, or the same again after a reconnect
    Heard(bed);
    // Only a birth or a state sent live undoes a will, only a birth a close:
    // a retained state may arrive after the will that outlived it. A live one
    // after a will is the bed speaking now, the will that of a connection it
    // has left: a clustered broker sends a dead node's wills once it knows
    // the node dead, seconds after the bed went on to another node.
    const bool liveAfterWill = bed.reach == Reach::Will && !retained;
    if (liveAfterWill)
        bed.online = true;
    if (bed.reach == Reach::Heard || bed.reach == Reach::Silence || liveAfterWill) {
        SetReach(bed, Reach::Heard);
        WatchSilence(bed);
    }
    if (s.phase == Phase::Monitoring && (!bed.state || bed.state->phase != Phase::Monitoring)) {
        bed.infusedMl = 0;
        bed.rate.Clear();
    }
    bed.state = s;
    // Only a state sent live closes what a queue held: the retained one the
    // broker hands out at a subscription is sent at once, ahead of the events
    // it kept for the station in its session (those come at QoS 1, a few at
    // a time), which are older than that picture.
    if (!retained)
        bed.pictureFresh = true;
    // The last picture of a closed bed is shown, its alarm is not live.
    if (bed.reach == Reach::Closed)
        return;
    AccountAlarms(bed, s);
    SetAlarm(bed, s.alarm, QStringLiteral("state"));
    SetSilentBedside(bed, s.phase == Phase::Monitoring && !s.soundReady);
    CheckBag(bed);
}

void WardStation::OnEvent(Bed& bed, const BedEvent& e)
{
    const bool ofRun = OfRun(bed, e.session);
    if (ofRun) {
        const SeqSteps::Step step = bed.eventSeqs.Take(e.seq);
        if (step.repeat)
            return; // sent again after a reconnect
        if (step.skipped > 0)
            Emit(bed.name, record::kEventsMissed, QStringLiteral("%1 before seq %2").arg(step.skipped).arg(e.seq));
        Heard(bed);
    }
    // Another run's event, or one held in a queue, is history told late:
    // kept at the bed's time, it changes nothing now.
    const bool late = !ofRun || !bed.pictureFresh;
    if (late)
        EmitEvent(e.ts, bed.name, record::kEventLate, e);
    else
        EmitEvent(m_clock(), bed.name, record::kEvent, e);
    if (!ofRun)
        return;
    if (e.kind == QLatin1String(protocol::event::kAlarmRaised)) {
        bed.unshownRaise = Bed::Raise{e.ts, late};
    } else if (e.kind == QLatin1String(protocol::event::kAlarmCleared) && bed.unshownRaise) {
        MissedUnshown(bed); // over before any state showed it
    } else if (e.kind == QLatin1String(protocol::event::kMonitoringStarted) && !late) {
        bed.infusedMl = 0;
        bed.rate.Clear();
    }
}

void WardStation::AccountAlarms(Bed& bed, const BedState& s)
{
    if (s.alarm) {
        // The alarm on now is shown: a new one, or the last one raised.
        const bool another =
            !bed.alarm || bed.unshownRaise || (s.alarms && bed.alarmsAccounted && *s.alarms > *bed.alarmsAccounted);
        if (another && bed.alarmsAccounted)
            ++*bed.alarmsAccounted;
        bed.unshownRaise.reset();
    } else if (bed.unshownRaise) {
        MissedUnshown(bed);
    }
    if (!s.alarms)
        return; // a bedside that does not count them
    if (bed.alarmsAccounted && *s.alarms > *bed.alarmsAccounted)
        Missed(bed, *s.alarms - *bed.alarmsAccounted, m_clock(),
               QStringLiteral("raised at the bed, never delivered (%1 in this run)").arg(*s.alarms));
    bed.alarmsAccounted = *s.alarms;
}

void WardStation::MissedUnshown(Bed& bed)
{
    const Bed::Raise raise = *bed.unshownRaise;
    Missed(bed, 1, raise.ts,
           raise.late ? QStringLiteral("delivered late") : QStringLiteral("ended between two states"));
}

void WardStation::Missed(Bed& bed, std::int64_t count, std::int64_t ms, const QString& why)
{
    bed.unshownRaise.reset();
    bed.missedAlarms += count;
    if (bed.alarmsAccounted)
        *bed.alarmsAccounted += count;
    EmitAt(ms, bed.name, record::kMissedAlarm, count == 1 ? why : QStringLiteral("%1: %2").arg(count).arg(why));
}

void WardStation::OnTrend(Bed& bed, const TrendPoint& t)
{
    if (bed.retired)
        return; // out of service: nothing of it is counted or heard
    Heard(bed);
    m_listener.OnTrend(bed.name, t);
    if (!t.drops)
        return; // not a drip
    bed.rate.Add(m_clock(), *t.drops, t.periodMs);
    if (*t.drops > 0 && bed.state && bed.state->dropsPerMl > 0) {
        const double ml = static_cast<double>(*t.drops) / bed.state->dropsPerMl;
        bed.infusedMl += ml;
        if (bed.bag.order.Active())
            bed.bag.order.givenMl += ml;
        if (bed.bag.bagMl > 0)
            bed.bag.usedMl += ml;
        if (bed.bag.bagMl > 0 || bed.bag.order.Active())
            m_listener.OnBag(bed.name, bed.bag);
        CheckBag(bed);
    }
    JudgeOrder(bed);
}

void WardStation::JudgeOrder(Bed& bed)
{
    const InfusionOrder& order = bed.bag.order;
    if (!order.Active() || bed.reach == Reach::Closed)
        return;
    const std::int64_t now = m_clock();
    const OrderWatch::Rates rates{bed.rate.DropsPerMinute(now, kQuickRateWindowMs),
                                  bed.rate.DropsPerMinute(now, kShownRateWindowMs)};
    const OrderWatch::Verdict v = bed.orderWatch.Judge(order, rates, bed.state ? bed.state->dropsPerMl : 0, now);
    SetOrderAlarms(bed, v, order.VolumeReached());
}

void WardStation::SetOrderAlarms(Bed& bed, const OrderWatch::Verdict& v, bool volumeReached)
{
    // Each told with the rate it was judged on.
    const auto rate = [&](std::int64_t windowMs) {
        const std::optional<double> perMinute = bed.rate.DropsPerMinute(m_clock(), windowMs);
        return QStringLiteral("%1 drops/min, ordered %2")
            .arg(perMinute ? QString::number(*perMinute, 'f', 0) : QStringLiteral("?"), OrderDetail(bed.bag.order));
    };
    SetCondition(bed, &Bed::freeFlow, v.freeFlow, record::kFreeFlow, record::kFreeFlowEnd, rate(kQuickRateWindowMs));
    SetCondition(bed, &Bed::rateDeviation, v.deviation, record::kRateDeviation, record::kRateDeviationEnd,
                 rate(kShownRateWindowMs));
    SetCondition(bed, &Bed::volumeReached, volumeReached, record::kVolumeReached, record::kVolumeReachedEnd,
                 QStringLiteral("%1 ml run in").arg(bed.bag.order.givenMl, 0, 'f', 1));
}

void WardStation::EndOrder(Bed& bed, const QString& why)
{
    if (bed.bag.order.Active())
        Emit(bed.name, record::kOrderEnd, why);
    bed.orderWatch.Reset();
    SetOrderAlarms(bed, {}, false);
    bed.bag.order = {};
}

void WardStation::SetOrder(const QString& name, const InfusionOrder& order)
{
    Bed* bed = Find(name);
    if (!bed || !(order.rateMlH >= 0) || !std::isfinite(order.rateMlH) || !(order.volumeMl >= 0) ||
        !std::isfinite(order.volumeMl))
        return;
    EndOrder(*bed, order.Active() ? QStringLiteral("new order") : QStringLiteral("by hand"));
    if (order.Active()) {
        bed->bag.order = order;
        bed->bag.order.givenMl = 0;
        Emit(bed->name, record::kOrder, OrderDetail(order));
    }
    m_listener.OnBag(bed->name, bed->bag);
    m_listener.OnBedChanged(bed->name);
    m_listener.OnChanged();
}

void WardStation::CheckBag(Bed& bed)
{
    const std::optional<std::int64_t> left = bed.MsToEmpty();
    SetBagLow(bed, bed.bag.bagMl > 0 && bed.reach != Reach::Closed && !bed.retired &&
                       (bed.RemainingMl() <= kBagLowShare * bed.bag.bagMl || (left && *left <= kBagLowMs)));
}

void WardStation::WatchSilence(Bed& bed)
{
    // While the station's own link is down no bed can be heard: that is the
    // link's alarm, not every bed's.
    if (m_linkUp && !m_bridges.AnyDown())
        Schedule(bed, BedDeadlines::Kind::Silence, kSilenceMs);
}

void WardStation::OnTimer(int id)
{
    m_timers->KillTimer(id);
    if (id == kFirstLinkTimer) {
        m_linkAlarmDue = true;
        if (!m_linkUp)
            Emit({}, record::kLinkLost, QStringLiteral("not reached"));
        m_listener.OnChanged();
        return;
    }
    m_deadlineArmedFor.reset();
    bool any = false;
    while (const std::optional<BedDeadlines::Key> due = m_deadlines.TakeDue(m_clock())) {
        auto it = m_byIndex.find(due->bed);
        if (it == m_byIndex.end())
            continue;
        Bed& bed = m_beds.at(it->second);
        if (due->kind == BedDeadlines::Kind::Silence)
            SetReach(bed, Reach::Silence);
        else
            EndPause(bed, QStringLiteral("time"));
        m_listener.OnBedChanged(bed.name);
        any = true;
    }
    ArmDeadlineTimer();
    // Beds falling silent together are told as one change.
    if (any)
        m_listener.OnChanged();
}

void WardStation::Schedule(const Bed& bed, BedDeadlines::Kind kind, std::int64_t inMs)
{
    m_deadlines.Set({bed.index, kind}, m_clock() + inMs);
    ArmDeadlineTimer();
}

void WardStation::Unschedule(const Bed& bed, BedDeadlines::Kind kind)
{
    m_deadlines.Cancel({bed.index, kind});
    ArmDeadlineTimer();
}

void WardStation::ArmDeadlineTimer()
{
    const std::optional<std::int64_t> next = m_deadlines.Next();
    if (next == m_deadlineArmedFor)
        return;
    m_deadlineArmedFor = next;
    if (!next) {
        m_timers->KillTimer(kDeadlineTimer);
        return;
    }
    const std::int64_t in = std::max<std::int64_t>(*next - m_clock(), 0);
    m_timers->SetTimer(kDeadlineTimer, static_cast<int>(std::min<std::int64_t>(in, std::numeric_limits<int>::max())));
}

void WardStation::Retire(const QString& name)
{
    Bed* bed = Find(name);
    if (!bed || bed->retired)
        return;
    Unschedule(*bed, BedDeadlines::Kind::Silence);
    EndPause(*bed, record::kRetired);
    bed->retired = true;
    bed->alarm = bed->silentBedside = bed->bagLow = false;
    bed->rateDeviation = bed->freeFlow = bed->volumeReached = false;
    bed->orderWatch.Reset();
    bed->reach = Reach::Heard;
    bed->online = false;
    ++m_layout;
    Emit(bed->name, record::kRetired);
}

void WardStation::OnLinkUp()
{
    if (m_linkUp)
        return;
    m_linkUp = true;
    m_linkAlarmDue = true; // from now on a loss is an alarm at once
    m_timers->KillTimer(kFirstLinkTimer);
    Emit({}, record::kLinkBack);
    ListenToBeds(true);
    m_listener.OnChanged();
}

void WardStation::OnLinkDown()
{
    if (!m_linkUp)
        return;
    m_linkUp = false;
    Emit({}, record::kLinkLost);
    ListenToBeds(false);
    m_listener.OnChanged();
}

void WardStation::ListenToBeds(bool heard)
{
    for (auto& [name, bed] : m_beds) {
        if (!heard) {
            Unschedule(bed, BedDeadlines::Kind::Silence);
            continue;
        }
        bed.pictureFresh = false; // what a queue held on the way comes before the bed's state
        if (bed.reach == Reach::Heard && !bed.retired)
            WatchSilence(bed);
    }
}

void WardStation::OnBridge(const QString& topic, const QByteArray& payload)
{
    const bool wasDown = m_bridges.AnyDown();
    switch (m_bridges.Take(topic, payload)) {
    case BridgeWatch::Took::Refused:
        Refuse({}, QStringLiteral("bridge %1: \"%2\"").arg(topic, QString::fromUtf8(payload.left(40))));
        break;
    case BridgeWatch::Took::Changed:
        Emit({}, m_bridges.IsDown(topic) ? record::kBridgeDown : record::kBridgeUp, topic);
        break;
    case BridgeWatch::Took::Same:
        break;
    }
    if (m_bridges.AnyDown() != wasDown) {
        ListenToBeds(!m_bridges.AnyDown());
        for (const auto& [name, bed] : m_beds)
            m_listener.OnBedChanged(name); // every tile is shown as known or unknown again
    }
    m_listener.OnChanged();
}

void WardStation::PauseSound(const QString& name)
{
    Bed* bed = Find(name);
    if (!bed || !bed->AnyAlarm())
        return;
    bed->pausedUntilMs = m_clock() + kPauseMs;
    Schedule(*bed, BedDeadlines::Kind::Pause, kPauseMs);
    Emit(bed->name, record::kPause, QStringLiteral("%1 s").arg(kPauseMs / 1000));
    m_listener.OnBedChanged(bed->name);
    m_listener.OnChanged();
}

void WardStation::SetBag(const QString& name, double bagMl)
{
    Bed* bed = Find(name);
    if (!bed || !(bagMl >= 0) || !std::isfinite(bagMl))
        return;
    EndOrder(*bed, QStringLiteral("new bag")); // the order was of the bag taken down
    bed->bag = Bag{bagMl, 0, {}};
    Emit(bed->name, record::kBagSet, QStringLiteral("%1 ml").arg(bagMl));
    m_listener.OnBag(bed->name, bed->bag);
    CheckBag(*bed);
    m_listener.OnBedChanged(bed->name);
    m_listener.OnChanged();
}

void WardStation::RestoreBag(const QString& name, const Bag& bag)
{
    if (!protocol::IsValidName(name))
        return;
    if (Bed* bed = Admit(name))
        bed->bag = bag;
}

Sound WardStation::SoundWanted() const
{
    Priority highest = StationPriority(LinkAlarm(), WardCutOff(), false);
    for (const auto& [name, bed] : m_beds) {
        if (bed.pausedUntilMs != 0)
            continue;
        highest = std::max(highest, BedPriority(bed));
        if (highest == Priority::High)
            break;
    }
    return SignalOf(highest).sound;
}

void WardStation::SetCondition(Bed& bed, bool Bed::*condition, bool on, const QString& raised, const QString& ended,
                               const QString& detail)
{
    if (bed.*condition == on)
        return;
    bed.*condition = on;
    Emit(bed.name, on ? raised : ended, detail);
    if (on)
        Rising(bed);
    else if (!bed.AnyAlarm())
        EndPause(bed, QStringLiteral("alarms ended"));
}

void WardStation::SetAlarm(Bed& bed, bool on, const QString& why)
{
    SetCondition(bed, &Bed::alarm, on, record::kAlarm, record::kAlarmEnd, why);
}

void WardStation::SetReach(Bed& bed, Reach reach)
{
    if (bed.reach == reach)
        return;
    const bool wasLost = bed.IsLost();
    bed.reach = reach;
    if (bed.IsLost()) {
        // A will after the silence is the same loss, told late: no return.
        if (!wasLost) {
            Emit(bed.name, record::kLost, reach == Reach::Will ? QStringLiteral("will") : QStringLiteral("silence"));
            Rising(bed);
        }
        return;
    }
    if (reach == Reach::Closed)
        Emit(bed.name, record::kClosed);
    else if (wasLost)
        Emit(bed.name, record::kFound);
    if (!bed.AnyAlarm())
        EndPause(bed, QStringLiteral("alarms ended"));
}

void WardStation::EndConditions(Bed& bed, const QString& why)
{
    SetAlarm(bed, false, why);
    SetSilentBedside(bed, false);
    SetBagLow(bed, false);
    bed.orderWatch.Reset();
    SetOrderAlarms(bed, {}, false);
}

void WardStation::SetSilentBedside(Bed& bed, bool on)
{
    SetCondition(bed, &Bed::silentBedside, on, record::kSilentBedside, record::kSilentBedsideEnd, {});
}

void WardStation::SetBagLow(Bed& bed, bool on)
{
    SetCondition(bed, &Bed::bagLow, on, record::kBagLow, record::kBagLowEnd,
                 QStringLiteral("%1 ml left").arg(std::max(bed.RemainingMl(), 0.0), 0, 'f', 0));
}

void WardStation::Rising(Bed& bed)
{
    // A pause was given for the alarms that were on; a new one is heard.
    EndPause(bed, QStringLiteral("new alarm"));
}

void WardStation::EndPause(Bed& bed, const QString& why)
{
    if (bed.pausedUntilMs == 0)
        return;
    bed.pausedUntilMs = 0;
    Unschedule(bed, BedDeadlines::Kind::Pause);
    Emit(bed.name, record::kPauseEnd, why);
}

void WardStation::Refuse(const QString& bed, const QString& why)
{
    ++m_refused;
    // Every refusal is counted; a flood of them is recorded once a second.
    const std::int64_t now = m_clock();
    if (m_lastRefusalRecordMs >= 0 && now - m_lastRefusalRecordMs < kRefusalRecordGapMs)
        return;
    m_lastRefusalRecordMs = now;
    Emit(bed, record::kRefused, QStringLiteral("%1 (%2 refused in all)").arg(Printable(why)).arg(m_refused));
}

void WardStation::Emit(const QString& bed, const QString& kind, const QString& detail)
{
    EmitAt(m_clock(), bed, kind, detail);
}

void WardStation::EmitAt(std::int64_t ms, const QString& bed, const QString& kind, const QString& detail)
{
    m_listener.OnRecord(Record{ms, bed, kind, detail});
}

void WardStation::EmitEvent(std::int64_t ms, const QString& bed, const QString& kind, const BedEvent& e)
{
    m_listener.OnRecord(Record{ms, bed, kind, QString::fromUtf8(e.json), EventKey{e.session, e.seq, e.ts}});
}

} // namespace nimbrel::station
