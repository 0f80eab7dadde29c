/*
 * Reads an acknowledgement into an AckRead and writes one for a received message. Reading goes
 * through Parse, looks up MSA and then ERR, and stops at a missing MSA or an unknown code. Writing
 * copies the received header crosswise, its sender becoming the receiver, and joins MSH and MSA
 * through Message.
 */
#include "gateway/Hl7Ack.h"

#include <vector>

namespace nimbrel::gateway {

std::optional<AckRead> ReadAck(const QByteArray& message)
{
    const std::optional<ParsedMessage> parsed = Parse(message);
    if (!parsed)
        return std::nullopt;
    const ParsedSegment* msa = parsed->Find(QStringLiteral("MSA"));
    if (!msa)
        return std::nullopt;
    AckRead ack;
    ack.code2 = msa->Component(1);
    if (ack.code2 == u"AA" || ack.code2 == u"CA")
        ack.code = AckCode::Accept;
    else if (ack.code2 == u"AE" || ack.code2 == u"CE")
        ack.code = AckCode::Error;
    else if (ack.code2 == u"AR" || ack.code2 == u"CR")
        ack.code = AckCode::Reject;
    else
        return std::nullopt;
    ack.controlId = msa->Component(2);
    ack.text = msa->Component(3);
    // MSA-3 wins; ERR-8 fills in only when MSA-3 is empty.
    if (const ParsedSegment* err = parsed->Find(QStringLiteral("ERR")); err && ack.text.isEmpty())
        ack.text = err->Component(8);
    return ack;
}

QByteArray BuildAck(const ParsedMessage& received, const char* code, const QString& text,
                    const QString& sendingApplication, const QString& controlId, std::int64_t timeMs)
{
    const ParsedSegment* msh = received.Find(QStringLiteral("MSH"));
    // Gives the field still encoded, so it goes into Set without Escape; without an MSH it is
    // empty.
    const auto field = [&](int n) { return msh ? msh->Field(n) : QString(); };
    // MSH-9 takes over the trigger event: ORU^R01^ORU_R01 is answered with ACK^R01^ACK.
    Segment ackMsh(QStringLiteral("MSH"));
    ackMsh.Set(2, QStringLiteral("^~\\&"))
        .Set(3, Components({sendingApplication}))
        .Set(4, field(6))
        .Set(5, field(3)) // the sender's own fields go back as they came
        .Set(6, field(4))
        .Set(7, Hl7Time(timeMs))
        .Set(9, QStringLiteral("ACK^%1^ACK").arg(msh ? msh->Component(9, 2) : QString()))
        .Set(10, Escape(controlId))
        .Set(11, QStringLiteral("P"))
        .Set(12, QStringLiteral("2.6"));
    Segment msa(QStringLiteral("MSA"));
    msa.Set(1, QLatin1String(code)).Set(2, field(10));
    if (!text.isEmpty())
        msa.Set(3, Escape(text));
    return Message(std::vector<Segment>{ackMsh, msa});
}

} // namespace nimbrel::gateway
