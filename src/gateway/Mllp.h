#pragma once
// The Minimal Lower Layer Protocol: each HL7 message travels as
// <VT> message <FS><CR> (0x0B, 0x1C, 0x0D) over one TCP (or TLS) stream.
#include <QByteArray>

#include <deque>

namespace nimbrel::gateway {

inline constexpr char kMllpStart = 0x0B;
inline constexpr char kMllpEnd = 0x1C;
inline constexpr char kMllpTrailer = 0x0D;

// A peer's message larger than this breaks the stream: a sender that never
// ends its block must not grow the gateway without bound.
inline constexpr qsizetype kLargestMllpMessage = 1024 * 1024;

QByteArray MllpFrame(const QByteArray& message);

// Takes the stream's bytes as they come, in pieces of any size, and gives
// back the whole messages in them. Bytes between blocks are ignored; a block
// larger than kLargestMllpMessage makes the stream broken, and it stays so.
class MllpReader {
public:
    void Feed(const QByteArray& bytes);
    bool HasMessage() const { return !m_messages.empty(); }
    QByteArray TakeMessage(); // the oldest whole message; call only when HasMessage()
    bool Broken() const { return m_broken; }

private:
    QByteArray m_block;
    bool m_inBlock = false;
    bool m_sawEnd = false;
    bool m_broken = false;
    std::deque<QByteArray> m_messages;
};

} // namespace nimbrel::gateway
