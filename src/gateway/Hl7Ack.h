#pragma once
// Acknowledgements: reading the receiver's answer to a message the gateway
// sent (MSA-1, MSA-2), and answering a message the gateway received.
#include "gateway/Hl7Text.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace nimbrel::gateway {

// AA and CA accept; AE and CE say the message was wrong (an application
// error); AR and CR that the receiver would not take it now.
enum class AckCode { Accept, Error, Reject };

struct AckRead {
    AckCode code = AckCode::Accept;
    QString code2;     // the two letters as received
    QString controlId; // MSA-2: the message this answers
    QString text;      // MSA-3 or ERR-8, when given
};

// Nothing when the bytes are no HL7 message with an MSA of a known code.
std::optional<AckRead> ReadAck(const QByteArray& message);

// An ACK to `received` (its MSH-10 in MSA-2, its sender as the receiver),
// with `code` (AA, AE or AR) and, unless empty, a text in MSA-3.
QByteArray BuildAck(const ParsedMessage& received, const char* code, const QString& text,
                    const QString& sendingApplication, const QString& controlId, std::int64_t timeMs);

} // namespace nimbrel::gateway
