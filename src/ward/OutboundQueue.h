#pragma once
// What a bed could not send while the broker was away, in order, bounded.
// When full, the oldest trend goes first; with no trend left, the oldest
// event that is not an alarm event; only a queue of alarm events alone loses
// its oldest alarm event.
#include "backends/mqtt/MqttClient.h"

#include <cstddef>
#include <deque>

namespace nimbrel::ward {

enum class Weight { Trend, Event, Alarm };

struct QueuedMessage {
    mqtt::MqttMessage message;
    Weight weight = Weight::Event;
};

class OutboundQueue {
public:
    explicit OutboundQueue(std::size_t capacity) : m_capacity(capacity) {}

    // Keeps the message; false when that made the queue drop one (perhaps this one).
    bool Push(QueuedMessage message);
    bool Empty() const { return m_items.empty(); }
    std::size_t Size() const { return m_items.size(); }
    const QueuedMessage& Front() const { return m_items.front(); }
    void PopFront() { m_items.pop_front(); }
    std::size_t Dropped() const { return m_dropped; }

private:
    void DropOne();

    std::size_t m_capacity;
    std::deque<QueuedMessage> m_items;
    std::size_t m_dropped = 0;
};

} // namespace nimbrel::ward
