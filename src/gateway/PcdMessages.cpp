/*
 * Builds the gateway's outgoing HL7 messages: infusion readings (BuildPcd01), alerts (BuildPcd04)
 * and heartbeats (BuildPcd04Heartbeat). Each starts with MSH, PID, PV1 and OBR, then appends OBX
 * segments, and Message turns the list into bytes. The helpers for single segments return them,
 * while the Append helpers add several to the list and share a setId counter with their caller.
 * That counter is raised just before each use, so OBX-1 runs from 1 without gaps whichever parts a
 * message has.
 */
#include "gateway/PcdMessages.h"

#include "gateway/Hl7Text.h"
#include "gateway/MdcCodes.h"

#include <vector>

namespace nimbrel::gateway {

namespace {

// Gives code^name^MDC, for example 157784^MDC_FLOW_FLUID_PUMP^MDC, for the fields that name a term
// or a unit.
QString Coded(const mdc::Term& t)
{
    return Components({QLatin1String(t.code), QLatin1String(t.name), QStringLiteral("MDC")});
}

Segment Msh(const MessageHeader& h, const char* type, const char* profile)
{
    Segment s(QStringLiteral("MSH"));
    s.Set(2, QStringLiteral("^~\\&"))
        .Set(3, Components({h.sendingApplication}))
        .Set(4, Components({h.sendingFacility}))
        .Set(5, Components({h.receivingApplication}))
        .Set(6, Components({h.receivingFacility}))
        .Set(7, Hl7Time(h.timeMs))
        .Set(9, QLatin1String(type))
        .Set(10, Escape(h.controlId))
        .Set(11, QStringLiteral("P"))
        .Set(12, QStringLiteral("2.6"))
        .Set(15, QStringLiteral("AL"))
        .Set(16, QStringLiteral("NE"))
        .Set(18, QStringLiteral("UNICODE UTF-8"))
        .Set(21, QLatin1String(profile));
    return s;
}

Segment Pid(const std::optional<Patient>& p)
{
    Segment s(QStringLiteral("PID"));
    if (p) {
        // The empty parts hold places: the authority is component 4 and MR component 5, so id 123
        // of HOSP gives 123^^^HOSP^MR. Below, L is component 7 of the name.
        s.Set(3, Components({p->id, {}, {}, p->authority, QStringLiteral("MR")}));
        s.Set(5, Components({p->family, p->given, {}, {}, {}, {}, QStringLiteral("L")}));
    } else {
        s.Set(3, QString()); // no patient: the bed alone, in PV1
    }
    return s;
}

Segment Pv1(const BedPlace& place)
{
    // An unknown room leaves its place empty, as in ICU^^12, so the bed stays component 3; an
    // empty facility at the end is dropped.
    Segment s(QStringLiteral("PV1"));
    s.Set(1, QStringLiteral("1"))
        .Set(2, QStringLiteral("I"))
        .Set(3, Components({place.pointOfCare, place.room, place.bed, place.facility}));
    return s;
}

// An OBX of the containment tree: a device or a channel, with no value.
Segment Structure(int setId, const mdc::Term& term, const char* subId, std::int64_t timeMs, const QString& device = {})
{
    // With no value there is no OBX-2 or OBX-5, and OBX-11 is X. OBX-18 is written only when a
    // device is given.
    Segment s(QStringLiteral("OBX"));
    s.Set(1, QString::number(setId)).Set(3, Coded(term)).Set(4, QLatin1String(subId)).Set(11, QStringLiteral("X"));
    s.Set(14, Hl7Time(timeMs));
    if (!device.isEmpty())
        s.Set(18, Components({device, QStringLiteral("NIMBREL")}));
    return s;
}

Segment Numeric(int setId, const mdc::Term& term, const char* subId, const QString& value, const mdc::Term& unit,
                std::int64_t timeMs)
{
    // value is not escaped here, so it must be plain number text, as QString::number gives it.
    Segment s(QStringLiteral("OBX"));
    s.Set(1, QString::number(setId))
        .Set(2, QStringLiteral("NM"))
        .Set(3, Coded(term))
        .Set(4, QLatin1String(subId))
        .Set(5, value)
        .Set(6, Coded(unit))
        .Set(11, QStringLiteral("R"))
        .Set(14, Hl7Time(timeMs));
    return s;
}

Segment Facet(int setId, const mdc::Term& term, const QString& subId, const QString& value)
{
    // Unlike Numeric, this escapes its value and writes no OBX-14; the time of an alert stands in
    // its identity OBX.
    Segment s(QStringLiteral("OBX"));
    s.Set(1, QString::number(setId))
        .Set(2, QStringLiteral("ST"))
        .Set(3, Coded(term))
        .Set(4, subId)
        .Set(5, Escape(value))
        .Set(11, QStringLiteral("R"));
    return s;
}

const char* PriorityFlag(AlertPriority p)
{
    switch (p) {
    case AlertPriority::High:
        return "PH";
    case AlertPriority::Medium:
        return "PM";
    case AlertPriority::Low:
        return "PL";
    case AlertPriority::None:
        break;
    }
    // None leaves the switch and ends here. There is no default case, so a compiler that checks
    // enum switches can point out a priority added later.
    return "PN";
}

const char* PhaseName(AlertPhase p)
{
    switch (p) {
    case AlertPhase::Start:
        return "start";
    case AlertPhase::Continue:
        return "continue";
    case AlertPhase::End:
        break;
    }
    return "end";
}

// The OBR of an alert, its identity: OBR-3 is the alert identifier.
Segment AlertObr(const QString& id, std::int64_t startMs)
{
    // OBR-7 is the start of the alert, not the time of this message, so it stays the same from
    // start to end as long as the caller passes the same startMs.
    Segment s(QStringLiteral("OBR"));
    s.Set(1, QStringLiteral("1"))
        .Set(3, Components({id, QStringLiteral("NIMBREL")}))
        .Set(4, Coded(mdc::kEvtAlarm))
        .Set(7, Hl7Time(startMs));
    return s;
}

// The facets 1, 3, 4, 6 and 7 of one alert under the delivery channel (1.1.1.0.n).
void AppendAlertFacets(std::vector<Segment>& out, int& setId, const mdc::Term& event, const QString& text,
                       const char* priority, bool technical, const char* phase, const char* state, std::int64_t timeMs)
{
    const QString base = QStringLiteral("1.1.1.0.");
    // The identity comes first and names the event; the four facets after it describe its state.
    // The last number of OBX-4 is the facet's, not a running count, so 2 and 5 are left out. After
    // a device tree, which uses set ids 1 to 3, these five get 4 to 8.
    Segment identity(QStringLiteral("OBX"));
    // The five empty parts in OBX-5 put the text in component 9; when the text is empty too,
    // Components drops them all. The ~ in OBX-8 separates two repetitions, as in PH~ST, and must
    // not be escaped. Priority and type are sent again as facets 6 and 7, so a change to either
    // belongs in both places.
    identity.Set(1, QString::number(++setId))
        .Set(2, QStringLiteral("CWE"))
        .Set(3, Coded(mdc::kEvtAlarm))
        .Set(4, base + u'1')
        .Set(5, Components({QLatin1String(event.code),
                            QLatin1String(event.name),
                            QStringLiteral("MDC"),
                            {},
                            {},
                            {},
                            {},
                            {},
                            text}))
        .Set(8, QStringLiteral("%1~%2").arg(QLatin1String(priority), technical ? u"ST" : u"SP"))
        .Set(11, QStringLiteral("R"))
        .Set(14, Hl7Time(timeMs));
    out.push_back(identity);
    out.push_back(Facet(++setId, mdc::kEventPhase, base + u'3', QLatin1String(phase)));
    out.push_back(Facet(++setId, mdc::kAlarmState, base + u'4', QLatin1String(state)));
    out.push_back(Facet(++setId, mdc::kAlarmPriority, base + u'6', QLatin1String(priority)));
    out.push_back(
        Facet(++setId, mdc::kAlertType, base + u'7', technical ? QStringLiteral("ST") : QStringLiteral("SP")));
}

void AppendDeviceTree(std::vector<Segment>& out, int& setId, std::int64_t timeMs, const QString& device)
{
    // Parents come before their children, as the sub-ids show. Only the top entry carries the
    // device id.
    out.push_back(Structure(++setId, mdc::kInfusionMds, "1.0.0.0", timeMs, device));
    out.push_back(Structure(++setId, mdc::kInfusionVmd, "1.1.0.0", timeMs));
    out.push_back(Structure(++setId, mdc::kDeliveryChannel, "1.1.1.0", timeMs));
}

} // namespace

QByteArray BuildPcd01(const MessageHeader& header, const BedReport& bed, const InfusionObservation& o)
{
    std::vector<Segment> m{Msh(header, "ORU^R01^ORU_R01", kPcd01Profile), Pid(bed.patient), Pv1(bed.place)};
    // A reading has no identity of its own, so the message's control id serves in both OBR-2 and
    // OBR-3.
    Segment obr(QStringLiteral("OBR"));
    obr.Set(1, QStringLiteral("1"))
        .Set(2, Components({header.controlId, QStringLiteral("NIMBREL")}))
        .Set(3, Components({header.controlId, QStringLiteral("NIMBREL")}))
        .Set(4, QStringLiteral("182777000^monitoring of patient^SCT"))
        .Set(7, Hl7Time(o.timeMs));
    m.push_back(obr);
    int setId = 0;
    AppendDeviceTree(m, setId, o.timeMs, bed.deviceId);
    // Tests whether there is a rate, not its value, so a rate of 0 is still sent. A reading left
    // out does not shift the sub-ids: volume alone is set id 4 but still 1.1.1.2.
    if (o.rateMlH)
        m.push_back(
            Numeric(++setId, mdc::kFlowRate, "1.1.1.1", QString::number(*o.rateMlH), mdc::kMlPerHour, o.timeMs));
    // One decimal is sent: 12.34 ml goes out as 12.3.
    if (o.infusedMl)
        m.push_back(Numeric(++setId, mdc::kVolumeInfused, "1.1.1.2", QString::number(*o.infusedMl, 'f', 1), mdc::kMl,
                            o.timeMs));
    return Message(m);
}

QByteArray BuildPcd04(const MessageHeader& header, const BedReport& bed, const Alert& alert)
{
    std::vector<Segment> m{Msh(header, "ORU^R40^ORU_R40", kPcd04Profile), Pid(bed.patient), Pv1(bed.place),
                           AlertObr(alert.id, alert.startMs)};
    int setId = 0;
    AppendDeviceTree(m, setId, alert.timeMs, bed.deviceId);
    // Code and name fall back separately, so an alert should set both or neither; otherwise the
    // code of one term would go out with the name of another.
    const mdc::Term event{alert.eventCode ? alert.eventCode : mdc::kEvtAlarm.code,
                          alert.eventName ? alert.eventName : mdc::kEvtAlarm.name};
    // The state follows from the phase: start and continue are active, end is inactive.
    AppendAlertFacets(m, setId, event, alert.text, PriorityFlag(alert.priority), alert.technical,
                      PhaseName(alert.phase), alert.phase == AlertPhase::End ? "inactive" : "active", alert.timeMs);
    return Message(m);
}

QByteArray BuildPcd04Heartbeat(const MessageHeader& header, const BedPlace& ward, std::int64_t timeMs)
{
    // No patient and no device tree, as this speaks for the ward's place and not for one bed's
    // monitor. The control id doubles as the alert id, so heartbeats with different control ids
    // are different alerts.
    std::vector<Segment> m{Msh(header, "ORU^R40^ORU_R40", kPcd04Profile), Pid(std::nullopt), Pv1(ward),
                           AlertObr(header.controlId, timeMs)};
    int setId = 0;
    // Goes out as a technical alert without priority. Its phase, present, is none of PhaseName's,
    // and with no tree before them the set ids run from 1 to 5.
    AppendAlertFacets(m, setId, mdc::kEvtAlarm, QStringLiteral("heartbeat"), "PN", true, "present", "inactive", timeMs);
    return Message(m);
}

} // namespace nimbrel::gateway
