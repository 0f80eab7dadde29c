#pragma once
// Takes the board's events from the library's thread to the panel's thread.
// The library's thread only appends to a queue; one queued call per batch
// wakes the panel's thread, which takes the whole batch and handles it. So no
// handler of the panel ever runs on the library's thread, and none can
// interleave with another. Events still queued when the panel goes die with it.
//
// Sensor events of inputs other than the watched one are dropped on the
// posting thread, so they neither queue nor wake the panel's thread. The
// receiver still checks the input of each event it is given: an event posted
// just before the watched input changed may arrive just after.
//
// Any number of threads may post at once.
//
// A handler may spin a nested event loop (a modal box), where the next queued
// call drains again: that inner drain first delivers the rest of the outer
// drain's batch, so every event is delivered once and in order.
#include <QObject>

#include <atomic>
#include <climits>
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

    static constexpr int kEveryInput = INT_MIN;

    void Post(const BoardEvent& event); // any thread
    void Drain();                       // the receiver's thread; re-entrant
    // The receiver's thread: only sensor events of `index` are posted from
    // now on (kEveryInput: all of them, as at construction).
    void WatchInput(int index) { m_watched.store(index, std::memory_order_release); }

    std::size_t Pending() const;
    std::size_t LargestBacklog() const;
    long Wakes() const; // queued calls made so far: how often the receiver's thread was woken

private:
    void DeliverRestOfBatch();

    QObject* m_receiver;
    std::function<void(const BoardEvent&)> m_deliver;
    mutable std::mutex m_mutex;
    std::vector<BoardEvent> m_queue;
    std::vector<BoardEvent> m_batch; // reused so a steady stream allocates nothing
    std::size_t m_next = 0;          // the batch's next event to deliver
    bool m_wakeQueued = false;
    std::size_t m_largest = 0;
    long m_wakes = 0;
    std::atomic<int> m_watched{kEveryInput};
};

} // namespace nimbrel
