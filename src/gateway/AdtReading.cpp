/*
 * Turns a parsed HL7 message into an AdtUpdate, or into a text saying why it is refused. The
 * checks run from message type to trigger to patient and bed, and the first that fails decides the
 * text, which AdtListener both logs and sends back in its AE answer.
 */
#include "gateway/AdtReading.h"

namespace nimbrel::gateway {

namespace {
// Takes the field number because PV1-3 and PV1-6 share one layout: components 1 to 4 of either
// fill the place in the same order.
BedPlace PlaceOf(const ParsedSegment& pv1, int field)
{
    return BedPlace{pv1.Component(field, 1), pv1.Component(field, 2), pv1.Component(field, 3), pv1.Component(field, 4)};
}
} // namespace

std::variant<AdtUpdate, QString> ReadAdt(const ParsedMessage& message)
{
    const ParsedSegment* msh = message.Find(QStringLiteral("MSH"));
    if (!msh || msh->Component(9, 1) != u"ADT")
        return QStringLiteral("not an ADT message");
    const QString trigger = msh->Component(9, 2);
    AdtUpdate u;
    if (trigger == u"A01")
        u.event = AdtEvent::Admit;
    else if (trigger == u"A02")
        u.event = AdtEvent::Transfer;
    else if (trigger == u"A03")
        u.event = AdtEvent::Discharge;
    else if (trigger == u"A08")
        u.event = AdtEvent::Update;
    else
        return QStringLiteral("ADT^%1 is not taken (A01, A02, A03, A08 are)").arg(trigger);
    const ParsedSegment* pid = message.Find(QStringLiteral("PID"));
    const ParsedSegment* pv1 = message.Find(QStringLiteral("PV1"));
    if (!pid || pid->Component(3, 1).isEmpty())
        return QStringLiteral("no patient identifier in PID-3");
    if (!pv1 || pv1->Component(3, 3).isEmpty())
        return QStringLiteral("no bed in PV1-3");
    u.patient = Patient{pid->Component(3, 1), pid->Component(3, 4), pid->Component(5, 1), pid->Component(5, 2)};
    u.place = PlaceOf(*pv1, 3);
    // A transfer that names no prior bed is still taken; prior then stays unset, and the consumer
    // must allow for that.
    if (u.event == AdtEvent::Transfer && !pv1->Component(6, 3).isEmpty())
        u.prior = PlaceOf(*pv1, 6);
    return u;
}

} // namespace nimbrel::gateway
