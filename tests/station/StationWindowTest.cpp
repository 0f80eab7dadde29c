// The station's window on the desktop: tiles in name order, reflowed to the
// width, forty beds on a 1920 × 1080 screen, the colours of each alarm, and
// the banner of the station's own link.
#include "StationScript.h"
#include "station/StationWindow.h"

#include <QApplication>
#include <QScrollArea>
#include <QTest>

using namespace nimbrel::station;

namespace {

QColor Middle(BedTile* tile)
{
    return tile->grab().toImage().pixelColor(tile->width() / 2, tile->height() - 8);
}

} // namespace

class StationWindowTest : public QObject {
    Q_OBJECT
private slots:
    void fortyBedsFitAFullHdScreenAndReflowWhenNarrower()
    {
        StationScript run;
        QString ward = QStringLiteral("0 up\n");
        for (int i = 1; i <= 40; ++i)
            ward += QStringLiteral("0 state %1\n").arg(i);
        QVERIFY(run.Run(ward).isEmpty());
        StationWindow window(run.Station());
        window.resize(1920, 1080);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.Refresh();
        QCOMPARE(window.Tiles().size(), std::size_t{40});
        const auto* scroll = window.findChild<QScrollArea*>();
        for (const auto& [name, tile] : window.Tiles()) {
            const QRect in = QRect(tile->mapTo(scroll->viewport(), QPoint(0, 0)), tile->size());
            QVERIFY2(scroll->viewport()->rect().contains(in), qPrintable(name));
        }
        // In order of names, numbers as numbers: 9 left of 10 on the second row of eight.
        QCOMPARE(window.Tiles().at("9")->pos(), QPoint(0, kTileHeight));
        QCOMPARE(window.Tiles().at("10")->pos(), QPoint(kTileWidth, kTileHeight));

        window.resize(3 * kTileWidth + 40, 800);
        QTest::qWait(50);
        QCOMPARE(window.Tiles().at("4")->pos(), QPoint(0, kTileHeight));
    }

    void eachAlarmHasItsColourAndTheLinkItsBanner()
    {
        StationScript run;
        QVERIFY(run.Run("0 up\n0 state A alarm=true\n0 state B\n0 state C sound_ready=false\n"
                        "0 state D\n0 status D lost\n0 state E\n")
                    .isEmpty());
        StationWindow window(run.Station());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.Refresh();
        QVERIFY(!window.BannerShown());
        const QColor alarm = Middle(window.Tiles().at("A"));
        QVERIFY2(alarm.red() > 100 && alarm.green() < 40 && alarm.blue() < 40, qPrintable(alarm.name()));
        const QColor normal = Middle(window.Tiles().at("B"));
        QVERIFY2(normal.lightness() > 200, qPrintable(normal.name()));
        const QColor technical = Middle(window.Tiles().at("C"));
        QVERIFY2(technical.red() > 200 && technical.green() > 150 && technical.blue() < 60, qPrintable(technical.name()));
        const QColor lost = Middle(window.Tiles().at("D"));
        QVERIFY2(lost.saturation() < 20 && lost.lightness() < 200, qPrintable(lost.name()));

        // The alarm tile flashes: its colour changes within a second.
        QTRY_VERIFY_WITH_TIMEOUT(Middle(window.Tiles().at("A")) != alarm, 1500);

        // A bed taken out of service leaves the screen; the next bed takes its place.
        const QPoint where = window.Tiles().at("D")->pos();
        QVERIFY(run.Run("0 clear D").isEmpty());
        window.Refresh();
        QVERIFY(window.Tiles().at("D")->isHidden());
        QCOMPARE(window.Tiles().at("E")->pos(), where);

        run.Station().OnLinkDown();
        window.Refresh();
        QVERIFY(window.BannerShown());
        run.Station().OnLinkUp();
        window.Refresh();
        QVERIFY(!window.BannerShown());
    }

    void tilesGoInTheOrderOfTheirNamesWithNumbersAsNumbers()
    {
        QStringList names = {"10", "9", "A-10", "A-2", "b", "B", "02", "2", "1"};
        std::sort(names.begin(), names.end(), NameBefore);
        QCOMPARE(names, (QStringList{"1", "02", "2", "9", "10", "A-2", "A-10", "B", "b"}));
    }

    void durationsAreSaidInTheLargestWholeUnit()
    {
        QCOMPARE(Duration(0), QStringLiteral("0秒"));
        QCOMPARE(Duration(59999), QStringLiteral("59秒"));
        QCOMPARE(Duration(60000), QStringLiteral("1分"));
        QCOMPARE(Duration(3 * 3600000 + 5 * 60000), QStringLiteral("3時間5分"));
    }

    void thePauseButtonPausesTheBedAndAClickElsewhereAsksForItsTrend()
    {
        StationScript run;
        QVERIFY(run.Run("0 up\n0 state A alarm=true\n").isEmpty());
        StationWindow window(run.Station());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.Refresh();
        BedTile* tile = window.Tiles().at("A");
        QStringList asked;
        connect(&window, &StationWindow::pauseAsked, this, [&](const QString& b) { asked << "pause " + b; });
        connect(&window, &StationWindow::trendAsked, this, [&](const QString& b) { asked << "trend " + b; });
        QVERIFY(!tile->PauseButton().isNull());
        QTest::mouseClick(tile, Qt::LeftButton, {}, tile->PauseButton().center());
        QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(asked, (QStringList{"pause A", "trend A"}));
    }

    void shot()
    {
        // Not a check: a picture of a small ward for a person to look at.
        if (qEnvironmentVariableIsEmpty("NIMBREL_STATION_SHOT"))
            QSKIP("NIMBREL_STATION_SHOT names the picture to write");
        StationScript run;
        QString ward = QStringLiteral("0 up\n");
        for (int i = 1; i <= 12; ++i)
            ward += QStringLiteral("0 state %1 value=%2 drops_per_ml=20\n0 trend %1 %3\n").arg(i).arg(300 + 20 * i).arg(40 * i);
        ward += "0 state 3 alarm=true value=640\n0 state 7 mode=surface flow_ml_h=0\n0 status 5 lost\n"
                "0 state 9 sound_ready=false\n0 bag 2 500\n0 pause 3\n0 state 11 state=idle\n";
        QVERIFY(run.Run(ward).isEmpty());
        StationWindow window(run.Station());
        window.resize(1920 / 2 + 30, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.Refresh();
        QTest::qWait(100);
        window.grab().save(qEnvironmentVariable("NIMBREL_STATION_SHOT"));
    }
};

QTEST_MAIN(StationWindowTest)
#include "StationWindowTest.moc"
