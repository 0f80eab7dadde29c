#include "backends/board/BoardEventHandOver.h"

#include <QMetaObject>

#include <algorithm>

namespace nimbrel {

BoardEventHandOver::BoardEventHandOver(QObject* receiver, std::function<void(const BoardEvent&)> deliver)
    : m_receiver(receiver), m_deliver(std::move(deliver))
{}

void BoardEventHandOver::Post(const BoardEvent& event)
{
    if (event.kind == BoardEvent::Kind::Sensor) {
        const int watched = m_watched.load(std::memory_order_acquire);
        if (watched != kEveryInput && event.index != watched)
            return;
    }
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(event);
        m_largest = std::max(m_largest, m_queue.size());
        if (!m_wakeQueued) {
            m_wakeQueued = true;
            wake = true;
            ++m_wakes;
        }
    }
    // The queued call is bound to the receiver: when it is destroyed first,
    // Qt discards the call and nothing touches the dead panel.
    if (wake)
        QMetaObject::invokeMethod(
            m_receiver, [this] { Drain(); }, Qt::QueuedConnection);
}

void BoardEventHandOver::Drain()
{
    // A drain nested in a handler first finishes the batch of the drain
    // around it, so no later event overtakes an earlier one; then, like any
    // drain, it takes the queue: it may be the queued call that the events
    // posted since are waiting for.
    DeliverRestOfBatch();
    m_batch.clear();
    m_next = 0;
    {
        std::lock_guard lock(m_mutex);
        m_batch.swap(m_queue);
        m_wakeQueued = false;
    }
    DeliverRestOfBatch();
}

void BoardEventHandOver::DeliverRestOfBatch()
{
    // Each event is copied out before it is delivered: a nested drain takes
    // its batch into the same vector.
    while (m_next < m_batch.size()) {
        const BoardEvent event = m_batch[m_next++];
        m_deliver(event);
    }
}

std::size_t BoardEventHandOver::Pending() const
{
    std::lock_guard lock(m_mutex);
    return m_queue.size();
}

long BoardEventHandOver::Wakes() const
{
    std::lock_guard lock(m_mutex);
    return m_wakes;
}

std::size_t BoardEventHandOver::LargestBacklog() const
{
    std::lock_guard lock(m_mutex);
    return m_largest;
}

} // namespace nimbrel
