// The hand-over between the board's threads and the panel's: several threads
// posting at once lose nothing and keep each thread's order, events of
// inputs nobody watches never reach the queue, and a handler that spins a
// nested event loop gets every event once and in order.
#include "backends/board/BoardEventHandOver.h"

#include <QCoreApplication>
#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

using namespace nimbrel;

class BoardHandOverTest : public QObject {
    Q_OBJECT
private slots:
    void concurrentPostersLoseNothingAndKeepTheirOrder()
    {
        constexpr int kThreads = 4;
        constexpr int kEach = 20000;
        QObject receiver;
        std::vector<int> next(kThreads, 0); // each thread's next sequence number
        long delivered = 0;
        bool inOrder = true;
        BoardEventHandOver handOver(&receiver, [&](const BoardEvent& e) {
            QCOMPARE(e.index, 2); // only the watched input
            const int thread = e.value / kEach;
            const int seq = e.value % kEach;
            inOrder = inOrder && seq == next[thread];
            next[thread] = seq + 1;
            ++delivered;
        });
        handOver.WatchInput(2);
        std::atomic<int> finished{0};
        std::vector<std::thread> posters;
        for (int t = 0; t < kThreads; ++t)
            posters.emplace_back([&, t] {
                for (int i = 0; i < kEach; ++i) {
                    handOver.Post({BoardEvent::Kind::Sensor, 2, t * kEach + i});
                    handOver.Post({BoardEvent::Kind::Sensor, (t + i) % 2, i}); // not watched
                }
                finished.fetch_add(1);
            });
        while (finished.load() < kThreads || handOver.Pending() > 0) {
            QCoreApplication::sendPostedEvents(&receiver);
        }
        for (auto& p : posters)
            p.join();
        QCoreApplication::sendPostedEvents(&receiver);
        QCOMPARE(delivered, long{kThreads} * kEach);
        QVERIFY(inOrder);
        QVERIFY(handOver.LargestBacklog() <= std::size_t{kThreads} * kEach);
    }

    void unwatchedInputsNeverQueueAndAttachesAlwaysDo()
    {
        QObject receiver;
        std::vector<BoardEvent> got;
        BoardEventHandOver handOver(&receiver, [&](const BoardEvent& e) { got.push_back(e); });
        handOver.Post({BoardEvent::Kind::Sensor, 5, 1}); // every input until one is watched
        handOver.WatchInput(0);
        handOver.Post({BoardEvent::Kind::Sensor, 5, 2});
        handOver.Post({BoardEvent::Kind::Sensor, 7, 3});
        QCOMPARE(handOver.Pending(), std::size_t{1});
        handOver.Post({BoardEvent::Kind::Detach});
        handOver.Post({BoardEvent::Kind::Sensor, 0, 4});
        handOver.Post({BoardEvent::Kind::Attach});
        handOver.WatchInput(-1); // a damaged settings file: no input at all
        handOver.Post({BoardEvent::Kind::Sensor, 0, 5});
        QCOMPARE(handOver.Pending(), std::size_t{4});
        handOver.Drain();
        QCOMPARE(got.size(), std::size_t{4});
        QCOMPARE(got[0].value, 1);
        QVERIFY(got[1].kind == BoardEvent::Kind::Detach);
        QCOMPARE(got[2].value, 4);
        QVERIFY(got[3].kind == BoardEvent::Kind::Attach);
    }

    // A handler that opens a modal box spins a nested event loop, where the
    // queued call of events posted meanwhile drains again: column `nestedAt`
    // is the event of the first batch (0, 1, 2) whose handler posts 3 and 4
    // and spins that loop.
    void nestedEventLoopInAHandlerKeepsEveryEventOnceInOrder_data()
    {
        QTest::addColumn<int>("nestedAt");
        QTest::newRow("first of the batch") << 0;
        QTest::newRow("middle of the batch") << 1;
        QTest::newRow("last of the batch") << 2;
    }

    void nestedEventLoopInAHandlerKeepsEveryEventOnceInOrder()
    {
        QFETCH(int, nestedAt);
        QObject receiver;
        std::vector<int> got;
        BoardEventHandOver* self = nullptr;
        BoardEventHandOver handOver(&receiver, [&](const BoardEvent& e) {
            got.push_back(e.value);
            if (e.value == nestedAt) {
                self->Post({BoardEvent::Kind::Sensor, 0, 3});
                self->Post({BoardEvent::Kind::Sensor, 0, 4});
                QCoreApplication::sendPostedEvents(&receiver); // the modal box's loop
            }
        });
        self = &handOver;
        for (int value = 0; value < 3; ++value)
            handOver.Post({BoardEvent::Kind::Sensor, 0, value});
        QCoreApplication::sendPostedEvents(&receiver);
        QCoreApplication::sendPostedEvents(&receiver); // whatever call is still queued
        QCOMPARE(got, (std::vector<int>{0, 1, 2, 3, 4}));
        QCOMPARE(handOver.Pending(), std::size_t{0});
        // The hand-over still wakes the receiver for what comes next.
        handOver.Post({BoardEvent::Kind::Sensor, 0, 5});
        QCoreApplication::sendPostedEvents(&receiver);
        QCOMPARE(got.back(), 5);
    }
};

QTEST_GUILESS_MAIN(BoardHandOverTest)
#include "BoardHandOverTest.moc"
