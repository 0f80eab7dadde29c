/*
 * Appends messages in order and, once over capacity, removes the oldest of the lightest weight
 * present.
 */
#include "ward/OutboundQueue.h"

#include <algorithm>

namespace nimbrel::ward {

bool OutboundQueue::Push(QueuedMessage message)
{
    // Added before the drop, so it competes too: a trend pushed onto a queue full of events is
    // itself removed.
    m_items.push_back(std::move(message));
    if (m_items.size() <= m_capacity)
        return true;
    DropOne();
    return false;
}

void OutboundQueue::DropOne()
{
    for (Weight lightest : {Weight::Trend, Weight::Event, Weight::Alarm}) {
        const auto it = std::find_if(m_items.begin(), m_items.end(),
                                     [lightest](const QueuedMessage& m) { return m.weight == lightest; });
        if (it != m_items.end()) {
            m_items.erase(it);
            ++m_dropped;
            return;
        }
    }
}

} // namespace nimbrel::ward
