#pragma once
// Takes the board's events from the library's thread to the panel's thread.
// The library's thread only appends to a queue; one queued call per batch
// wakes the panel's thread, which takes the whole batch and handles it. So no
// handler of the panel ever runs on the library's thread, and none can
// interleave with another. Events still queued when the panel goes die with it.
#include <QObject>

#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace nimbrel {

struct BoardEvent {
    enum class Kind { Attach, Detach, Sensor };
    Kind kind;
    int index = 0;
    int value = 0;
};

class BoardEventHandOver {
public:
    // `deliver` runs on `receiver`'s thread, once per event, in arrival order.
    BoardEventHandOver(QObject* receiver, std::function<void(const BoardEvent&)> deliver);

    void Post(const BoardEvent& event); // any thread
    void Drain();                       // the receiver's thread

    std::size_t Pending() const;
    std::size_t LargestBacklog() const;

private:
    QObject* m_receiver;
    std::function<void(const BoardEvent&)> m_deliver;
    mutable std::mutex m_mutex;
    std::vector<BoardEvent> m_queue;
    std::vector<BoardEvent> m_batch; // reused so a steady stream allocates nothing
    bool m_wakeQueued = false;
    std::size_t m_largest = 0;
};

} // namespace nimbrel
