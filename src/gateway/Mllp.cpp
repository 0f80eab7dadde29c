#include "gateway/Mllp.h"

namespace nimbrel::gateway {

QByteArray MllpFrame(const QByteArray& message)
{
    QByteArray frame;
    frame.reserve(message.size() + 3);
    frame += kMllpStart;
    frame += message;
    frame += kMllpEnd;
    frame += kMllpTrailer;
    return frame;
}

void MllpReader::Feed(const QByteArray& bytes)
{
    for (const char c : bytes) {
        if (m_broken)
            return;
        if (!m_inBlock) {
            if (c == kMllpStart) {
                m_inBlock = true;
                m_block.clear();
            }
            continue;
        }
        if (m_sawEnd) {
            m_sawEnd = false;
            if (c == kMllpTrailer) {
                m_messages.push_back(m_block);
                m_inBlock = false;
                continue;
            }
            m_block += kMllpEnd; // a lone FS inside the block is data
        }
        if (c == kMllpEnd) {
            m_sawEnd = true;
            continue;
        }
        if (c == kMllpStart) { // a new block before the end: the old one is lost, as the peer gave up on it
            m_block.clear();
            continue;
        }
        m_block += c;
        if (m_block.size() > kLargestMllpMessage)
            m_broken = true;
    }
}

QByteArray MllpReader::TakeMessage()
{
    QByteArray m = std::move(m_messages.front());
    m_messages.pop_front();
    return m;
}

} // namespace nimbrel::gateway
