// The station's window on the screen it starts on: a 1280 × 1024 desk screen,
// a 1920 × 1080 kiosk and a 3840 × 2160 one at a device pixel ratio of 2
// (the offscreen platform's screens, from screens.json beside this test).
// Maximised or full screen, it is never larger than the screen, and its
// status line is within it.
#include "StationScript.h"
#include "station/StationWindow.h"
#include "support/VirtualTime.h"

#include <QApplication>
#include <QScreen>
#include <QStatusBar>
#include <QTest>

using namespace nimbrel::station;
using nimbrel::VirtualClock;

namespace {

// Builds the script text for a ward of `count` beds, numbered from 1: ManyBeds(3) gives "0 up",
// then "0 state 1" to "0 state 3", each ended by a newline. A count of 0 leaves the first line
// alone.
QString ManyBeds(int count)
{
    QString ward = QStringLiteral("0 up\n");
    for (int i = 1; i <= count; ++i)
        ward += QStringLiteral("0 state %1\n").arg(i);
    return ward;
}

} // namespace

class StationScreenTest final : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs this slot with the test of the same name by its `_data` suffix and runs that
    // test once for each row. `pixels` is the screen's size in physical pixels, not in the units
    // that widgets are laid out in.
    void theWindowFitsTheScreenItStartsOn_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<bool>("fullScreen");
        QTest::addColumn<int>("beds");
        QTest::newRow("1280x1024 maximised, 3 beds") << "sxga" << QSize(1280, 1024) << false << 3;
        QTest::newRow("1280x1024 maximised, 40 beds") << "sxga" << QSize(1280, 1024) << false << 40;
        QTest::newRow("1280x1024 full screen, 40 beds") << "sxga" << QSize(1280, 1024) << true << 40;
        QTest::newRow("1920x1080 maximised, 40 beds") << "fullhd" << QSize(1920, 1080) << false << 40;
        QTest::newRow("1920x1080 full screen, 200 beds") << "fullhd" << QSize(1920, 1080) << true << 200;
        QTest::newRow("3840x2160 at 2, maximised, 12 beds") << "uhd" << QSize(3840, 2160) << false << 12;
        QTest::newRow("3840x2160 at 2, full screen, 40 beds") << "uhd" << QSize(3840, 2160) << true << 40;
    }

    void theWindowFitsTheScreenItStartsOn()
    {
        QFETCH(QString, screen);
        QFETCH(QSize, pixels);
        QFETCH(bool, fullScreen);
        QFETCH(int, beds);
        QScreen* on = nullptr;
        for (QScreen* s : QGuiApplication::screens())
            if (s->name() == screen)
                on = s;
        // A failed check returns from the test here, before the null pointer is used.
        QVERIFY2(on, qPrintable(QStringLiteral("no screen %1: screens.json not read").arg(screen)));
        // geometry() is in device-independent pixels, so the ratio has to be multiplied back in:
        // 1920 × 1080 at 2 gives the 3840 × 2160 of the "uhd" rows.
        QCOMPARE(on->geometry().size() * on->devicePixelRatio(), pixels);

        StationScript run;
        QVERIFY(run.Run(ManyBeds(beds)).isEmpty());
        // Declared before the window, as is `run`, so both outlive it: locals are destroyed in
        // reverse order.
        VirtualClock flash;
        StationWindow window(run.Station(), flash.MakeTimers());
        // Set before the window is shown, because the fitting and the checks below are about this
        // screen and not the default one.
        window.setScreen(on);
        window.ShowFitted(fullScreen);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.Refresh();

        QCOMPARE(window.screen(), on);
        // Full screen may cover everything; a maximised window has only what the platform leaves
        // free of panels and the like.
        const QRect area = fullScreen ? on->geometry() : on->availableGeometry();
        const QRect frame = window.frameGeometry();
        // With the equal sizes required below, this pins the frame to the area exactly.
        QVERIFY2(area.contains(frame), qPrintable(QStringLiteral("window %1,%2 %3x%4 off %5x%6")
                                                      .arg(frame.x())
                                                      .arg(frame.y())
                                                      .arg(frame.width())
                                                      .arg(frame.height())
                                                      .arg(area.width())
                                                      .arg(area.height())));
        // It takes the screen's room, not a corner of it.
        QCOMPARE(frame.size(), area.size());
        const QStatusBar* status = window.statusBar();
        QVERIFY(status->isVisible());
        // The status bar's own position is relative to its parent, so it is mapped to global
        // coordinates, those of `area`.
        const QRect line(status->mapToGlobal(QPoint(0, 0)), status->size());
        QVERIFY(line.height() > 0);
        QVERIFY2(area.contains(line), qPrintable(QStringLiteral("status line at y %1..%2, screen to %3")
                                                     .arg(line.top())
                                                     .arg(line.bottom())
                                                     .arg(area.bottom())));
    }
};

// Widgets need a QApplication, which this macro creates; the guiless variant would not do.
QTEST_MAIN(StationScreenTest)
#include "StationScreenTest.moc"
