// Where the virtual board goes beside the monitor's window: each side in
// turn, kept on the screen along the side, the monitor moved left when only
// that makes room, and never over the monitor, even when nothing has room.
#include "platform/WindowPlacement.h"

#include <QTest>

using nimbrel::BesidePosition;

// Checks `BesidePosition`, which places one rectangle next to another on a screen. Each row of the
// data table gives the monitor, the board's size and the screen, with the expected corner of the
// board and of the monitor. The test method runs once per row, with a gap of 16 pixels, and
// compares both corners.
class WindowPlacementTest : public QObject {
    Q_OBJECT
private slots:
    void besidePosition_data()
    {
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QPoint>("expected");
        QTest::addColumn<QPoint>("anchorTo");
        const QSize board(452, 508);
        const QRect wide(0, 0, 1280, 1024);
        const QRect monitor(0, 0, 305, 328);
        QTest::newRow("right, level with the top") << monitor << board << wide << QPoint(321, 0) << QPoint(0, 0);
        QTest::newRow("right on 800x600")
            << monitor << board << QRect(0, 0, 800, 600) << QPoint(321, 0) << QPoint(0, 0);
        // The right edge gives x = 100 + 305 + 16 = 421; level with the monitor the board would
        // end at 1208, so y becomes 1024 - 508 = 516.
        QTest::newRow("right, pulled up to stay on screen")
            << QRect(100, 700, 305, 328) << board << wide << QPoint(421, 516) << QPoint(100, 700);
        QTest::newRow("left, when the right has no room")
            << QRect(900, 100, 305, 328) << board << wide << QPoint(432, 100) << QPoint(900, 100);
        // The left would need x = 358 - 16 - 452 = -110. The board goes to 1024 - 452 = 572 and
        // the monitor to 572 - 16 - 309 = 247.
        QTest::newRow("centred on 1024x768: the monitor moves left just enough")
            << QRect(358, 220, 309, 350) << board << QRect(0, 0, 1024, 768) << QPoint(572, 220) << QPoint(247, 220);
        // Side by side takes 305 + 16 + 700 = 1021 of 1000 pixels, so moving the monitor cannot
        // help; below starts at 328 + 16 = 344.
        QTest::newRow("below, when the two do not fit side by side")
            << QRect(300, 0, 305, 328) << QSize(700, 400) << QRect(0, 0, 1000, 800) << QPoint(300, 344)
            << QPoint(300, 0);
        QTest::newRow("above, when only that has room") << QRect(300, 420, 305, 328) << QSize(700, 400)
                                                        << QRect(0, 0, 1000, 800) << QPoint(300, 4) << QPoint(300, 420);
        QTest::newRow("no room anywhere: off the screen, not over the monitor")
            << QRect(300, 100, 305, 328) << QSize(800, 500) << QRect(0, 0, 1000, 700) << QPoint(621, 100)
            << QPoint(300, 100);
        QTest::newRow("a screen that does not start at 0")
            << QRect(1300, 50, 305, 328) << board << QRect(1280, 0, 1024, 768) << QPoint(1621, 50) << QPoint(1300, 50);
    }
    void besidePosition()
    {
        QFETCH(QRect, anchor);
        QFETCH(QSize, size);
        QFETCH(QRect, screen);
        QFETCH(QPoint, expected);
        QFETCH(QPoint, anchorTo);
        const nimbrel::Beside at = BesidePosition(anchor, size, screen, 16);
        QCOMPARE(at.window, expected);
        QCOMPARE(at.anchor, anchorTo);
        // Reached only when both corners match, so it also catches a row whose expected values
        // overlap.
        QVERIFY2(!QRect(at.window, size).intersects(QRect(at.anchor, anchor.size())), "over the monitor");
    }
};

QTEST_APPLESS_MAIN(WindowPlacementTest)
#include "WindowPlacementTest.moc"
