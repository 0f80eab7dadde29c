/*
 * Plays a text script against a WardStation on a virtual clock and gathers the checks that fail.
 * Run moves the clock to a line's time and hands the other words to Step, which sends the station
 * a message, calls it directly or compares its state with what the line expects. Messages come
 * from the protocol's encoder, altered by Changed where the script gives other values, and go out
 * through Send with the m_retained flag of the moment. The clock, the seq counters and the drips
 * belong to the object, so they carry over from one line, and one Run, to the next.
 */
#include "StationScript.h"

#include "protocol/Encoder.h"
#include "protocol/PictureFields.h"
#include "station/AlarmPriorities.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace nimbrel::station {

namespace {

const QString kWard = QStringLiteral("w3");
constexpr qint64 kBaseTs = 1700000000000; // the beds' clock at the start of a script

QString Topic(const QString& bed, const char* kind)
{
    return QStringLiteral("nimbrel/v1/%1/bed/%2/%3").arg(kWard, bed, QLatin1String(kind));
}

QJsonValue Scalar(const QString& text)
{
    if (text == QLatin1String("true") || text == QLatin1String("false"))
        return text == QLatin1String("true");
    bool number = false;
    const double d = text.toDouble(&number);
    return number ? QJsonValue(d) : QJsonValue(text);
}

// The names of a sound and of a priority, in the order of both enums.
const QStringList kLevels = {QStringLiteral("none"), QStringLiteral("low"), QStringLiteral("medium"),
                             QStringLiteral("high")};

// The picture of a monitoring, sounding bed in drip mode, armed, without alarm.
protocol::BedsidePicture Monitoring()
{
    protocol::BedsidePicture p;
    p.mode = protocol::Mode::Drip;
    p.state = protocol::Phase::Monitoring;
    p.value = 420;
    p.level = 500;
    p.delayS = 10;
    p.armed = true;
    p.flowMlH = 120;
    p.dropsPerMl = 20;
    p.attached = true;
    p.soundReady = true;
    return p;
}

bool IsField(const QString& key)
{
    namespace f = protocol::field;
    const std::string name = key.toStdString();
    for (const char* header : {f::kSchema, f::kSession, f::kSeq, f::kTs, f::kOnline, f::kReason, f::kKind, f::kCause,
                               f::kPeriodMs, f::kSamples, f::kMin, f::kMax, f::kLast, f::kAlarms})
        if (name == header)
            return true;
    return protocol::PictureFieldOf(name) != nullptr;
}

// The encoder's payload with each "key=value" of `changes` put in ("key=-"
// leaves the key out). A key must be a field of the protocol's table, so a
// renamed field fails the script rather than adding a field no one reads.
QByteArray Changed(const QByteArray& payload, const QStringList& changes)
{
    QJsonObject o = QJsonDocument::fromJson(payload).object();
    // The changes apply in order, so a later one for the same key wins. The state verb counts on
    // that: its own seq and ts come first, and a seq=7 from the line replaces the default.
    for (const QString& c : changes) {
        const qsizetype eq = c.indexOf(QLatin1Char('='));
        const QString key = c.left(eq);
        if (!IsField(key))
            qFatal("a script names \"%s\", which is no field of the ward protocol", qPrintable(key));
        // value=- takes the key out, while value=-5 does not end in =- and sets it to minus five.
        if (c.endsWith(QLatin1String("=-")))
            o.remove(key);
        else
            o[key] = Scalar(c.mid(eq + 1));
    }
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace

QByteArray StatePayload(const QStringList& changes)
{
    return Changed(protocol::StateMessage(1, 1, kBaseTs, Monitoring()), changes);
}

// m_clock is declared before m_station, so it is already built when its timers and time are handed
// over, and it outlives the station. Members declared later, such as m_records, are not built yet,
// so the station must not call its listener from its constructor.
StationScript::StationScript()
    : m_station(
          kWard, m_clock.MakeTimers(), [this] { return m_clock.NowMs(); }, *this)
{}

// The clock is not reset, so a second Run goes on from where the first ended. A failed check adds
// a fault and the script continues; a bad time stops it.
QStringList StationScript::Run(const QString& script)
{
    QStringList faults;
    int n = 0;
    for (const QString& raw : script.split(QLatin1Char('\n'))) {
        ++n;
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        bool ok = false;
        const qint64 at = words.takeFirst().toLongLong(&ok);
        // A drip moves the clock itself: after "1000 drip A 60 10" it stands at 11000, so a next
        // line at 10500 is refused here. A time with no verb is refused too, which lets Step read
        // its first word unchecked.
        if (!ok || at < m_clock.NowMs() || words.isEmpty()) {
            faults << QStringLiteral("line %1: bad time: %2").arg(n).arg(line);
            break;
        }
        // Timers that fall due on the way run before the step, so a check sees what the passing
        // time has led to.
        m_clock.Advance(at - m_clock.NowMs());
        const QString fault = Step(words);
        if (!fault.isEmpty())
            faults << QStringLiteral("line %1 (%2): %3").arg(n).arg(line, fault);
    }
    return faults;
}

void StationScript::Send(const QString& topic, const QByteArray& payload)
{
    m_station.OnMessage(topic, payload, m_retained);
}

// Gives back the fault, or an empty text when the step was carried out or the check held. The word
// count is part of a verb's condition, so a line with too few words ends as an unknown step rather
// than reading past the list.
QString StationScript::Step(const QStringList& w)
{
    if (w[0] == QLatin1String("retained") && w.size() > 1) {
        // The step that follows, sent as the broker sends a topic's retained message.
        m_retained = true;
        // The flag covers whatever the inner step sends, a whole drip included, and is dropped
        // afterwards whether or not that step failed.
        const QString fault = Step(w.mid(1));
        m_retained = false;
        return fault;
    }
    const QString& verb = w[0];
    const QString bed = w.value(1);
    auto need = [&](int count) { return w.size() >= count; };
    if (verb == QLatin1String("up")) {
        m_station.OnLinkUp();
    } else if (verb == QLatin1String("down")) {
        m_station.OnLinkDown();
    } else if (verb == QLatin1String("state") && need(2)) {
        // Each state of a bed is the next of its session, taken now, unless the line says otherwise.
        const QStringList given = QStringList{QStringLiteral("seq=%1").arg(++m_seq[bed]),
                                              QStringLiteral("ts=%1").arg(kBaseTs + m_clock.NowMs())} +
                                  w.mid(2);
        // m_seq counts the bed's state steps, not the seq sent: if a bed's first step is "state A
        // seq=50", its next plain state goes out with seq=2. The heartbeats of a drip count as
        // well; clear and big leave the counter alone.
        Send(Topic(bed, "state"), StatePayload(given));
    } else if (verb == QLatin1String("status") && need(3)) {
        // online | lost | shutdown [session]
        const qint64 ts = kBaseTs + m_clock.NowMs();
        const QByteArray payload = w[2] == QLatin1String("online") ? protocol::StatusOnline(1, ts)
                                   : w[2] == QLatin1String("lost") ? protocol::StatusWill(1)
                                                                   : protocol::StatusShutdown(1, ts);
        const QStringList given{QStringLiteral("session=%1").arg(w.value(3, QStringLiteral("1")))};
        Send(Topic(bed, "status"), Changed(payload, given));
    } else if (verb == QLatin1String("event") && need(4)) {
        // event <bed> <kind> <seq> [ts] [session]: the fields of its kind from the bed's picture
        const QByteArray kind = w[2].toUtf8();
        // These replace the seq, ts and session the encoder is called with. As they are plain
        // key=value texts, a lone minus works here too: "event A alarm_raised -" gives seq=-, an
        // event without its seq.
        const QStringList given{QStringLiteral("seq=") + w[3],
                                QStringLiteral("ts=") + w.value(4, QString::number(kBaseTs + m_clock.NowMs())),
                                QStringLiteral("session=") + w.value(5, QStringLiteral("1"))};
        const QByteArray payload = protocol::EventMessage(1, 1, kBaseTs, kind.constData(),
                                                          protocol::EventFields(kind.constData(), Monitoring()));
        Send(Topic(bed, "event"), Changed(payload, given));
    } else if (verb == QLatin1String("trend") && need(3)) {
        SendTrend(bed, w[2].toLongLong());
    } else if (verb == QLatin1String("drip") && need(4)) {
        Drip(bed, w[2].toDouble(), w[3].toInt(), w.mid(4));
    } else if (verb == QLatin1String("rate") && need(4)) {
        return Rate(bed, w.mid(2));
    } else if (verb == QLatin1String("raw") && need(3)) {
        Send(QStringLiteral("nimbrel/v1/") + w[1], w.mid(2).join(QLatin1Char(' ')).toUtf8());
    } else if (verb == QLatin1String("big") && need(2)) {
        QByteArray payload = StatePayload({});
        // The filler goes in right behind the opening brace, and its trailing comma is valid
        // because fields follow. Inserted by hand, it passes by the field check in Changed. 10 <<
        // 20 is 10,485,760 bytes.
        payload.insert(1, "\"pad\":\"" + QByteArray(10 << 20, 'x') + "\",");
        Send(Topic(bed, "state"), payload);
    } else if (verb == QLatin1String("clear") && need(2)) {
        Send(Topic(bed, "status"), QByteArray());
        Send(Topic(bed, "state"), QByteArray());
    } else if (verb == QLatin1String("bridges") && need(2)) {
        m_station.WatchBridges(w.mid(1));
    } else if (verb == QLatin1String("bridge") && need(3)) {
        Send(w[1], w[2] == QLatin1String("-") ? QByteArray() : w[2].toUtf8());
    } else if (verb == QLatin1String("cutoff") && need(2)) {
        const bool want = w[1] == QLatin1String("yes");
        return m_station.WardCutOff() == want ? QString() : QStringLiteral("cut off: %1").arg(!want);
    } else if (verb == QLatin1String("pause") && need(2)) {
        m_station.PauseSound(bed);
    } else if (verb == QLatin1String("bag") && need(3)) {
        m_station.SetBag(bed, w[2].toDouble());
    } else if (verb == QLatin1String("order") && need(3)) {
        Order(bed, w.mid(2));
    } else if (verb == QLatin1String("expect") && need(3)) {
        return Expect(bed, w.mid(2));
    } else if (verb == QLatin1String("sound") && need(2)) {
        const QString got = kLevels.value(static_cast<int>(m_station.SoundWanted()));
        return got == w[1] ? QString() : QStringLiteral("sound is %1").arg(got);
    } else if (verb == QLatin1String("priority") && need(3)) {
        const auto it = m_station.Beds().find(bed);
        if (it == m_station.Beds().end())
            return QStringLiteral("no such bed");
        const QString got = kLevels.value(static_cast<int>(BedPriority(it->second)));
        return got == w[2] ? QString() : QStringLiteral("priority is %1").arg(got);
    } else if (verb == QLatin1String("refused") && need(2)) {
        return m_station.Refused() == w[1].toLongLong() ? QString()
                                                        : QStringLiteral("%1 refused").arg(m_station.Refused());
    } else if (verb == QLatin1String("beds") && need(2)) {
        const auto count = static_cast<qsizetype>(m_station.Beds().size());
        return count == w[1].toLongLong() ? QString() : QStringLiteral("%1 beds").arg(count);
    } else if (verb == QLatin1String("nobed") && need(2)) {
        return m_station.Beds().count(bed) ? QStringLiteral("the bed is there") : QString();
    } else if (verb == QLatin1String("records") && need(3)) {
        qsizetype count = 0;
        for (const Record& r : m_records)
            count += r.kind == w[1];
        return count == w[2].toLongLong() ? QString() : QStringLiteral("%1 records").arg(count);
    } else if (verb == QLatin1String("last") && need(3)) {
        // last <kind> <detail...>: the detail of the latest record of the kind
        const QString want = w.mid(2).join(QLatin1Char(' '));
        // The search starts at the newest record and returns at the first of its kind, so an older
        // one with the right detail does not pass the check.
        for (auto r = m_records.rbegin(); r != m_records.rend(); ++r)
            if (r->kind == w[1])
                return r->detail == want ? QString() : QStringLiteral("the last says \"%1\"").arg(r->detail);
        return QStringLiteral("no such record");
    } else if (verb == QLatin1String("when") && need(3)) {
        for (auto r = m_records.rbegin(); r != m_records.rend(); ++r)
            if (r->kind == w[1])
                return r->ms == w[2].toLongLong() ? QString() : QStringLiteral("the last is at %1").arg(r->ms);
        return QStringLiteral("no such record");
    } else if (verb == QLatin1String("soundchanges") && need(2)) {
        return m_soundChanges == w[1].toInt() ? QString() : QStringLiteral("%1 changes").arg(m_soundChanges);
    } else if (verb == QLatin1String("heard") && need(3)) {
        auto it = m_station.Beds().find(bed);
        const qint64 got = it == m_station.Beds().end() ? -1 : it->second.lastHeardMs;
        return got == w[2].toLongLong() ? QString() : QStringLiteral("last heard at %1").arg(got);
    } else if ((verb == QLatin1String("infused") || verb == QLatin1String("given")) && need(3)) {
        auto it = m_station.Beds().find(bed);
        const bool infused = verb == QLatin1String("infused");
        const double got = it == m_station.Beds().end() ? -1
                           : infused                    ? it->second.infusedMl
                                                        : it->second.bag.order.givenMl;
        // The amounts are doubles, so they are compared within 0.01 ml. An unknown bed reads as -1
        // and fails against an amount of zero or more.
        return qAbs(got - w[2].toDouble()) < 0.01 ? QString() : QStringLiteral("%1 ml %2").arg(got).arg(verb);
    } else if ((verb == QLatin1String("left") || verb == QLatin1String("empty-in")) && need(3)) {
        auto it = m_station.Beds().find(bed);
        if (it == m_station.Beds().end())
            return QStringLiteral("no such bed");
        if (verb == QLatin1String("left")) {
            const double left = it->second.RemainingMl();
            return qAbs(left - w[2].toDouble()) < 0.01 ? QString() : QStringLiteral("%1 ml left").arg(left);
        }
        const auto ms = it->second.MsToEmpty();
        // Compared as text of up to six digits, so a script must write the number as it prints:
        // 5400000 ms is 90, 100000 ms is 1.66667.
        const QString got = ms ? QString::number(*ms / 60000.0) : QStringLiteral("none");
        return got == w[2] ? QString() : QStringLiteral("empty in %1 min").arg(got);
    } else {
        return QStringLiteral("unknown step");
    }
    return {};
}

void StationScript::SendTrend(const QString& bed, qint64 drops)
{
    const protocol::TrendSecond second{kBaseTs + m_clock.NowMs(), protocol::kTrendPeriodMs, 10, 1, 3, 2, 9, 0};
    Send(Topic(bed, "trend"), Changed(protocol::TrendMessage(1, second), {QStringLiteral("drops=%1").arg(drops)}));
}

// Counts the drops of one second, moves the clock on by that second and then sends the count, so a
// trend arrives at the end of the time it covers.
void StationScript::Drip(const QString& bed, double perMinute, int seconds, const QStringList& options)
{
    double jitter = 0;
    int lose = 0;
    for (const QString& o : options) {
        if (o.startsWith(QLatin1String("jitter=")))
            jitter = o.mid(7).toDouble() / 100.0;
        else if (o.startsWith(QLatin1String("lose=")))
            lose = o.mid(5).toInt();
        else
            qFatal("drip: unknown option \"%s\"", qPrintable(o));
    }
    // A bed's first drip is made here with nextDropMs at -1, which is before now, so it starts
    // fresh. The random engine has a fixed seed and stays with the bed, so the jitter repeats from
    // run to run.
    Dripping& d = m_drips[bed];
    // A drop still due from an earlier drip keeps its time, so a drip line that follows at once
    // carries on the rhythm, and a new rate counts from the drop after.
    const double intervalMs = perMinute > 0 ? 60000.0 / perMinute : 0;
    // A drip that stopped, or never began, starts again half an interval from now.
    if (d.nextDropMs < static_cast<double>(m_clock.NowMs()) || intervalMs <= 0)
        d.nextDropMs = static_cast<double>(m_clock.NowMs()) + intervalMs / 2;
    // jitter=20 varies an interval by up to a fifth either way: 500 ms becomes 400 to 600. The
    // bounds need a jitter of zero or more, and one below 100 keeps the next drop later than the
    // last.
    std::uniform_real_distribution<double> off(-jitter, jitter);
    for (int i = 1; i <= seconds; ++i) {
        const double end = static_cast<double>(m_clock.NowMs() + protocol::kTrendPeriodMs);
        qint64 drops = 0;
        // A drop right at the end belongs to the next second. From 0 at 30 drops/min the first
        // falls at 1000, so the counts go 0, 1, 0, 1.
        while (intervalMs > 0 && d.nextDropMs < end) {
            ++drops;
            d.nextDropMs += intervalMs * (1 + off(d.random));
        }
        m_clock.Advance(protocol::kTrendPeriodMs);
        // lose=3 leaves out seconds 3, 6 and 9 of this drip. The drops go on falling, so the
        // station gets a gap in the trend, not a slower drip.
        if (lose == 0 || i % lose != 0)
            SendTrend(bed, drops);
        // With a heartbeat of 5 s and a trend a second, a state follows seconds 5, 10 and 15. It
        // goes through Step to take the bed's next seq.
        if (i % (protocol::kHeartbeatMs / protocol::kTrendPeriodMs) == 0)
            Step({QStringLiteral("state"), bed});
    }
}

// A rate in ml/h needs the drops per ml of the bed's latest state, so a bed without a state is
// turned away before that state is read.
QString StationScript::Rate(const QString& name, const QStringList& w) const
{
    auto it = m_station.Beds().find(name);
    if (it == m_station.Beds().end() || !it->second.state)
        return QStringLiteral("no such bed");
    const Bed& bed = it->second;
    const qint64 windowMs = w[0].toLongLong() * 1000;
    const bool perHour = w[1].endsWith(QLatin1String("ml/h"));
    const std::optional<double> got = perHour ? bed.rate.MlPerHour(m_clock.NowMs(), windowMs, bed.state->dropsPerMl)
                                              : bed.rate.DropsPerMinute(m_clock.NowMs(), windowMs);
    const QString shown = got ? QString::number(*got) : QStringLiteral("none");
    if (w[1] == QLatin1String("none"))
        return got ? QStringLiteral("the rate is %1").arg(shown) : QString();
    const double want = QString(w[1]).remove(QLatin1String("ml/h")).remove(QLatin1String("/min")).toDouble();
    const double share = w.value(2).toDouble() / 100.0;
    // 120ml/h with 5 percent allows 6 either way, 114 to 126. With a wanted rate of 0, or no
    // percentage, the match must be exact.
    if (got && qAbs(*got - want) <= share * want)
        return {};
    return QStringLiteral("the rate is %1").arg(shown);
}

// Starts from the station's default tolerance, so deviation= and minutes= replace just their own
// part. A rate in drops/min is turned into ml/h with the drops per ml of the bed's latest state:
// 40/min at 20 drops/ml is 2 ml a minute, 120 ml/h. Such an order needs a state sent first, or the
// drops per ml are 0.
void StationScript::Order(const QString& name, const QStringList& w)
{
    InfusionOrder order;
    order.tolerance = m_station.DefaultTolerance();
    auto it = m_station.Beds().find(name);
    const int dropsPerMl = it != m_station.Beds().end() && it->second.state ? it->second.state->dropsPerMl : 0;
    if (w[0].endsWith(QLatin1String("ml/h")))
        order.rateMlH = QString(w[0]).remove(QLatin1String("ml/h")).toDouble();
    else if (w[0].endsWith(QLatin1String("/min")))
        order.rateMlH = MlPerHourOf(QString(w[0]).remove(QLatin1String("/min")).toDouble(), dropsPerMl);
    else if (w[0] != QLatin1String("end"))
        qFatal("order: a rate in ml/h or /min, or end");
    for (const QString& o : w.mid(1)) {
        const QString value = o.section(QLatin1Char('='), 1);
        if (o.startsWith(QLatin1String("volume=")))
            order.volumeMl = value.toDouble();
        else if (o.startsWith(QLatin1String("deviation=")))
            order.tolerance.deviationPct = value.toInt();
        else if (o.startsWith(QLatin1String("minutes=")))
            order.tolerance.deviationMin = value.toInt();
        else
            qFatal("order: unknown option \"%s\"", qPrintable(o));
    }
    m_station.SetOrder(name, order);
}

// Collects the flags that differ, so one line reports them together: for "expect A alarm !paused",
// a paused bed without alarm gives "not alarm, paused". An unknown flag returns at once, in place
// of those gathered so far.
QString StationScript::Expect(const QString& name, const QStringList& flags)
{
    auto it = m_station.Beds().find(name);
    if (it == m_station.Beds().end())
        return QStringLiteral("no such bed");
    const Bed& bed = it->second;
    QStringList wrong;
    for (QString flag : flags) {
        const bool want = !flag.startsWith(QLatin1Char('!'));
        if (!want)
            flag.remove(0, 1);
        bool got = false;
        if (flag == QLatin1String("alarm"))
            got = bed.alarm;
        else if (flag == QLatin1String("lost"))
            got = bed.IsLost();
        else if (flag == QLatin1String("lost:will"))
            got = bed.reach == Reach::Will;
        else if (flag == QLatin1String("lost:silence"))
            got = bed.reach == Reach::Silence;
        else if (flag == QLatin1String("closed"))
            got = bed.reach == Reach::Closed;
        else if (flag == QLatin1String("silent"))
            got = bed.silentBedside;
        else if (flag == QLatin1String("baglow"))
            got = bed.bagLow;
        else if (flag == QLatin1String("paused"))
            got = bed.pausedUntilMs != 0;
        else if (flag == QLatin1String("retired"))
            got = bed.retired;
        else if (flag == QLatin1String("deviation"))
            got = bed.rateDeviation;
        else if (flag == QLatin1String("freeflow"))
            got = bed.freeFlow;
        else if (flag == QLatin1String("volume"))
            got = bed.volumeReached;
        else
            return QStringLiteral("unknown flag %1").arg(flag);
        if (got != want)
            wrong << (want ? QStringLiteral("not ") : QString()) + flag;
    }
    return wrong.join(QStringLiteral(", "));
}

} // namespace nimbrel::station
