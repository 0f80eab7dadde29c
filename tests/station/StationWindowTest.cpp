// The station's window on the desktop: tiles in name order, reflowed to the
// width, forty beds on a 1920 × 1080 screen, the colours of each alarm, and
// the banner of the station's own link.
#include "station/StationWindow.h"
#include "StationScript.h"
#include "res/StationTexts.h"
#include "station/LinkProblemWords.h"
#include "support/VirtualTime.h"

#include <QApplication>
#include <QScrollArea>
#include <QTest>

#include <map>
#include <utility>

using namespace nimbrel::station;
// Each window flashes on a clock of its own: its tiles stay in their first
// phase until the test advances it.
using nimbrel::VirtualClock;

namespace {

// grab() renders the tile afresh, so the pixel is what the tile would paint now, whether or not
// the screen shows it. The rendering sends the tile a paint event, which a PaintCounter on that
// tile counts as well.
QColor Middle(BedTile* tile) { return tile->grab().toImage().pixelColor(tile->width() / 2, tile->height() - 8); }

// Counts the paints of the tiles it watches, by name.
class PaintCounter final : public QObject {
public:
    // Covers the tiles in the map at the time of the call. A tile made later, such as that of bed
    // 3a below, is not counted.
    void Watch(const std::map<QString, BedTile*>& tiles)
    {
        for (const auto& [name, tile] : tiles)
            tile->installEventFilter(this);
    }
    // Hands over the counts and leaves an empty map, so each call closes one measuring interval
    // and opens the next. A call whose result is dropped throws away the paints of the set-up.
    std::map<QString, int> TakePainted() { return std::exchange(m_painted, {}); }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // The cast is unchecked: the filter may be installed on BedTile objects alone, as Watch()
        // does. A first paint starts its entry from zero.
        if (e->type() == QEvent::Paint)
            ++m_painted[static_cast<BedTile*>(watched)->Shown().name];
        // False passes the event on; true would swallow it, and the tile would be counted without
        // being painted.
        return false;
    }

private:
    std::map<QString, int> m_painted;
};

// Beds 1 to 40, heard and quiet: a full screen.
QString FortyBeds()
{
    QString ward = QStringLiteral("0 up\n");
    // Names without padding, so that text order (1, 10, 11, …, 2) and number order differ and the
    // position checks can tell them apart.
    for (int i = 1; i <= 40; ++i)
        ward += QStringLiteral("0 state %1\n").arg(i);
    return ward;
}

bool ShowFullHd(StationWindow& window)
{
    window.resize(1920, 1080);
    window.show();
    return QTest::qWaitForWindowExposed(&window);
}

// What StationApp does with what the station says.
void Follow(StationScript& run, StationWindow& window)
{
    for (const QString& bed : run.TakeChangedBeds())
        window.BedChanged(bed);
    // Asked for even when no bed changed: the link going down names no bed, yet the banner depends
    // on it. The refresh comes later from the event loop, so tests wait after Follow() rather than
    // look at once.
    window.ScheduleRefresh();
}

} // namespace

// The window tests play a ward into a StationScript, build a window on that script's station and
// look at tile positions, pixels or paint counts. The script and the flash clock are declared
// before the window, so they outlive it. They keep separate times: script steps do not make a tile
// flash, and advancing the flash clock makes no bed silent. Refresh() applies the station's state
// at once; Follow() takes the application's way through the event loop.
class StationWindowTest : public QObject {
    Q_OBJECT
private slots:
    void fortyBedsFitAFullHdScreenAndReflowWhenNarrower()
    {
        StationScript run;
        QVERIFY(run.Run(FortyBeds()).isEmpty());
        VirtualClock flash;
        StationWindow window(run.Station(), flash.MakeTimers());
        QVERIFY(ShowFullHd(window));
        window.Refresh();
        QCOMPARE(window.Tiles().size(), std::size_t{40});
        const auto* scroll = window.findChild<QScrollArea*>();
        for (const auto& [name, tile] : window.Tiles()) {
            // The tile's rectangle in the viewport's coordinates: contained there, the tile is
            // wholly visible without scrolling.
            const QRect in = QRect(tile->mapTo(scroll->viewport(), QPoint(0, 0)), tile->size());
            QVERIFY2(scroll->viewport()->rect().contains(in), qPrintable(name));
        }
        // In order of names, numbers as numbers: 9 left of 10 on the second row of eight.
        QCOMPARE(window.Tiles().at("9")->pos(), QPoint(0, kTileHeight));
        QCOMPARE(window.Tiles().at("10")->pos(), QPoint(kTileWidth, kTileHeight));

        // Room for three tiles across and 40 pixels over. Bed 4 has index 3, so 3 / 3 puts it in
        // the second row and 3 % 3 in the first column.
        window.resize(3 * kTileWidth + 40, 800);
        // No Refresh() here: the reflow has to come from the resize itself, which the event loop
        // delivers during the wait.
        QTest::qWait(50);
        QCOMPARE(window.Tiles().at("4")->pos(), QPoint(0, kTileHeight));
    }

    void eachAlarmHasItsColourAndTheLinkItsBanner()
    {
        StationScript run;
        // A is in alarm, B well, C unable to sound, D lost by its will while monitoring, and E,
        // well, is there to move up when D goes.
        QVERIFY(run.Run("0 up\n0 state A alarm=true\n0 state B\n0 state C sound_ready=false\n"
                        "0 state D\n0 status D lost\n0 state E\n")
                    .isEmpty());
        VirtualClock flash;
        StationWindow window(run.Station(), flash.MakeTimers());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.Refresh();
        QVERIFY(!window.BannerShown());
        const QColor alarm = Middle(window.Tiles().at("A"));
        QVERIFY2(alarm.red() > 100 && alarm.green() < 40 && alarm.blue() < 40, qPrintable(alarm.name()));
        const QColor normal = Middle(window.Tiles().at("B"));
        QVERIFY2(normal.lightness() > 200, qPrintable(normal.name()));
        // Medium: yellow. A bed lost while monitoring is medium too, never the grey of a closed one.
        for (const char* medium : {"C", "D"}) {
            const QColor yellow = Middle(window.Tiles().at(medium));
            QVERIFY2(yellow.red() > 200 && yellow.green() > 150 && yellow.blue() < 60, qPrintable(yellow.name()));
        }

        // The alarm tile flashes to a phase of plainly other lightness, the medium one more slowly.
        flash.Advance(kFlashTickMs);
        window.Refresh();
        const QColor off = Middle(window.Tiles().at("A"));
        // qGray() weighs the channels as (11 r + 16 g + 5 b) / 32, so the phases must differ in
        // brightness, not in hue alone. From a pure red, which gives 87, the other phase would
        // have to reach 188.
        QVERIFY2(std::abs(qGray(off.rgb()) - qGray(alarm.rgb())) > 100, qPrintable(off.name()));
        QCOMPARE(Middle(window.Tiles().at("C")), Middle(window.Tiles().at("D")));
        const QColor yellow = Middle(window.Tiles().at("C"));
        // Brings the flash clock to 1000 ms in all, whatever the tick is. The yellow it is
        // compared with was taken at the first tick.
        flash.Advance(1000 - kFlashTickMs);
        window.Refresh();
        QVERIFY2(std::abs(qGray(Middle(window.Tiles().at("C")).rgb()) - qGray(yellow.rgb())) > 100,
                 qPrintable(Middle(window.Tiles().at("C")).name()));
        QCOMPARE(Middle(window.Tiles().at("B")), normal); // no alarm: steady

        // A bed taken out of service leaves the screen; the next bed takes its place.
        const QPoint where = window.Tiles().at("D")->pos();
        QVERIFY(run.Run("0 clear D").isEmpty());
        window.Refresh();
        // The tile stays in the map, hidden, so that at() still finds it; it is BedForgotten()
        // that takes an entry out.
        QVERIFY(window.Tiles().at("D")->isHidden());
        QCOMPARE(window.Tiles().at("E")->pos(), where);

        run.Station().OnLinkDown();
        window.Refresh();
        QVERIFY(window.BannerShown());
        // The banner says why, in words, as soon as the cause is known.
        window.SetLinkWhy(LinkProblemWords(nimbrel::mqtt::LinkProblem::LoginRefused));
        QVERIFY2(window.BannerText().contains(nimbrel::station_text::WhyLoginRefused()),
                 qPrintable(window.BannerText()));
        QVERIFY(LinkProblemWords(nimbrel::mqtt::LinkProblem::CertificateNotTrusted) !=
                LinkProblemWords(nimbrel::mqtt::LinkProblem::Refused));
        // An empty cause takes the words out again, so a reason given for one failure need not
        // stay for the next.
        window.SetLinkWhy({});
        QVERIFY(!window.BannerText().contains(nimbrel::station_text::WhyLoginRefused()));
        run.Station().OnLinkUp();
        window.Refresh();
        QVERIFY(!window.BannerShown());
    }

    void aMessageRepaintsTheTileOfItsBedAlone()
    {
        StationScript run;
        QVERIFY(run.Run(FortyBeds()).isEmpty());
        VirtualClock flash;
        StationWindow window(run.Station(), flash.MakeTimers());
        QVERIFY(ShowFullHd(window));
        run.TakeChangedBeds();
        PaintCounter paints;
        paints.Watch(window.Tiles());
        // The first paints of the new window run off in this wait and are then dropped, so the
        // counts below come from the messages.
        QTest::qWait(50);
        paints.TakePainted();

        // One bed's alarm, then a burst of forty states of another bed with a new value.
        QVERIFY(run.Run("0 state 7 alarm=true").isEmpty());
        Follow(run, window);
        // No event loop runs inside this loop, so nothing is painted until the wait below and the
        // whole burst can end in one repaint.
        for (int i = 0; i < 40; ++i) {
            QVERIFY(run.Run("0 state 12 value=430").isEmpty());
            Follow(run, window);
        }
        QTest::qWait(100);
        const std::map<QString, int> painted = paints.TakePainted();
        QVERIFY2(painted.count("7") && painted.count("12"), "the beds that changed are repainted");
        QVERIFY2(painted.at("7") <= 2, "a tile that flashes may be painted twice; more is a paint per message");
        QCOMPARE(painted.size(), std::size_t{2});
        const QColor red = Middle(window.Tiles().at("7"));
        QVERIFY2(red.red() > 100 && red.green() < 40, qPrintable(red.name()));

        // A heartbeat that changes nothing a nurse can see paints nothing.
        QVERIFY(run.Run("0 state 12 value=430\n0 state 13").isEmpty());
        Follow(run, window);
        QTest::qWait(100);
        const std::map<QString, int> still = paints.TakePainted();
        // Bed 7 is left out of this check: Middle() above rendered its tile, and that paint was
        // counted in this interval.
        QVERIFY2(!still.count("12") && !still.count("13"), "an unchanged tile is not repainted");

        // A new bed takes its place among the others; the rest stay where they were and unpainted.
        QVERIFY(run.Run("0 state 3a").isEmpty());
        Follow(run, window);
        QTest::qWait(100);
        QVERIFY(window.Tiles().count("3a"));
        // In name order the row begins 1, 2, 3, 3a: index 3, the fourth column. Bed 4 and those
        // after it move on by one place, so only a bed before 3a can be expected unpainted.
        QCOMPARE(window.Tiles().at("3a")->pos(), QPoint(3 * kTileWidth, 0));
        QCOMPARE(window.Tiles().at("1")->pos(), QPoint(0, 0));
        QVERIFY2(!paints.TakePainted().count("1"), "a tile that did not move is not repainted");
    }

    // A bridge down: its banner, every tile grey (its picture unknown) but a bed in alarm, which stays red.
    void aWardCutOffIsOneBannerAndGreyTiles()
    {
        StationScript run;
        QVERIFY(run.Run("0 bridges site/w3/bridge\n0 up\n0 state A alarm=true\n0 state B\n").isEmpty());
        VirtualClock flash;
        StationWindow window(run.Station(), flash.MakeTimers());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.Refresh();
        QVERIFY(!window.BannerShown());
        QVERIFY(Middle(window.Tiles().at("B")).lightness() > 200);
        run.TakeChangedBeds();
        QVERIFY(run.Run("10 bridge site/w3/bridge 0").isEmpty());
        Follow(run, window);
        QTest::qWait(100);
        QVERIFY(window.BannerShown());
        const QColor unknown = Middle(window.Tiles().at("B"));
        // Grey means little saturation, and the limit of 200 parts it from the light tile of a bed
        // that is well.
        QVERIFY2(unknown.saturation() < 20 && unknown.lightness() < 200, qPrintable(unknown.name()));
        QVERIFY(Middle(window.Tiles().at("A")).red() > 100);
        QVERIFY(run.Run("20 bridge site/w3/bridge 1").isEmpty());
        Follow(run, window);
        QTest::qWait(100);
        QVERIFY(!window.BannerShown());
        // Bed B sent nothing in between: its known picture is shown again once the bridge is back.
        QVERIFY(Middle(window.Tiles().at("B")).lightness() > 200);
    }

    void aBedForgottenToFreeItsPlaceTakesItsTileWithIt()
    {
        StationScript run;
        QString ward = QStringLiteral("0 up\n");
        for (std::size_t i = 0; i < kMostBeds; ++i)
            ward += QStringLiteral("0 state b%1\n").arg(i);
        QVERIFY(run.Run(ward).isEmpty());
        StationWindow window(run.Station());
        // Has to be set before the step that brings new1, since the station forgets b7 during that
        // step. The tile goes at once, without waiting for the next Refresh(), as the check
        // straight after the run shows.
        run.OnForgotten([&](const QString& bed) { window.BedForgotten(bed); });
        window.Refresh();
        QVERIFY(run.Run("10 clear b7\n10 state new1\n").isEmpty());
        QVERIFY(!window.Tiles().count("b7"));
        window.Refresh();
        QVERIFY(window.Tiles().count("new1"));
        QCOMPARE(window.Tiles().size(), kMostBeds);
    }

    void aTileTellsOfTheAlarmsItsBedRaisedThatTheStationNeverShowed()
    {
        StationScript run;
        // alarms=0 sets the count to start from. The later state says 2 without being in alarm
        // itself, so 2 - 0 = 2 alarms came and went unseen.
        QVERIFY(run.Run("0 up\n0 status A online\n0 state A alarms=0\n").isEmpty());
        VirtualClock flash;
        StationWindow window(run.Station(), flash.MakeTimers());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.Refresh();
        const QImage before = window.Tiles().at("A")->grab().toImage();
        QVERIFY(run.Run("10 state A alarms=2\n").isEmpty());
        window.Refresh();
        QCOMPARE(run.Station().Beds().at("A").missedAlarms, 2);
        // The flash clock stands still and the bed is not in alarm, so flashing cannot account for
        // the difference.
        QVERIFY(window.Tiles().at("A")->grab().toImage() != before);
    }

    void aTileChangedOutOfViewShowsItsStateWhenScrolledIn()
    {
        StationScript run;
        QString ward = FortyBeds();
        // 200 beds fill 25 rows at eight to a row. Bed 190 has index 189 and 189 / 8 = 23, so it
        // lies in the 24th row, well below the screen.
        for (int i = 41; i <= 200; ++i)
            ward += QStringLiteral("0 state %1\n").arg(i);
        QVERIFY(run.Run(ward).isEmpty());
        VirtualClock flash;
        StationWindow window(run.Station(), flash.MakeTimers());
        QVERIFY(ShowFullHd(window));
        run.TakeChangedBeds();
        PaintCounter paints;
        paints.Watch(window.Tiles());

        QVERIFY(run.Run("0 state 190 alarm=true").isEmpty());
        Follow(run, window);
        QTest::qWait(100);
        QVERIFY(paints.TakePainted().empty());

        auto* scroll = window.findChild<QScrollArea*>();
        scroll->ensureWidgetVisible(window.Tiles().at("190"));
        QTest::qWait(100);
        QVERIFY(paints.TakePainted().count("190"));
        const QRect in(window.Tiles().at("190")->mapTo(&window, QPoint(0, 0)), QSize(kTileWidth, kTileHeight));
        // Grabs the window at the tile's place rather than the tile, so the pixel shows what
        // scrolling brought into view. It is the same point that Middle() takes.
        const QColor shown = window.grab(in).toImage().pixelColor(kTileWidth / 2, kTileHeight - 8);
        QVERIFY2(shown.red() > 100 && shown.green() < 40, qPrintable(shown.name()));
    }

    void tilesGoInTheOrderOfTheirNamesWithNumbersAsNumbers()
    {
        QStringList names = {"10",  "9",    "A-10", "A-2", "b",  "B",    "02",   "2",   "1",  "0",   "00",
                             "a1b", "a01c", "a1",   "a",   "1a", "x99y", "x100", "007", "7-", "0071"};
        std::sort(names.begin(), names.end(), NameBefore);
        // Runs of digits compare by value: x99y before x100, and a1b before a01c, where 1 equals
        // 01 and b decides. Names alike but for leading zeros go in plain text order, 0 before 00
        // and 02 before 2. Capitals come before small letters.
        QCOMPARE(names, (QStringList{"0",   "00",   "1", "1a", "02", "2",   "007",  "7-", "9",    "10",  "0071",
                                     "A-2", "A-10", "B", "a",  "a1", "a1b", "a01c", "b",  "x99y", "x100"}));
    }

    void durationsAreSaidInTheLargestWholeUnit()
    {
        QCOMPARE(Duration(0), QStringLiteral("0秒"));
        // Cut off, not rounded: 59.999 seconds are still 59.
        QCOMPARE(Duration(59999), QStringLiteral("59秒"));
        QCOMPARE(Duration(60000), QStringLiteral("1分"));
        QCOMPARE(Duration(3 * 3600000 + 5 * 60000), QStringLiteral("3時間5分"));
    }

    void thePauseButtonPausesTheBedAndAClickElsewhereAsksForItsTrend()
    {
        StationScript run;
        QVERIFY(run.Run("0 up\n0 state A alarm=true\n").isEmpty());
        VirtualClock flash;
        StationWindow window(run.Station(), flash.MakeTimers());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.Refresh();
        BedTile* tile = window.Tiles().at("A");
        QStringList asked;
        connect(&window, &StationWindow::pauseAsked, this, [&](const QString& b) { asked << "pause " + b; });
        connect(&window, &StationWindow::trendAsked, this, [&](const QString& b) { asked << "trend " + b; });
        // The button is a rectangle in the tile's own coordinates and both clicks are sent to the
        // tile, so the point alone decides between pause and trend.
        QVERIFY(!tile->PauseButton().isNull());
        QTest::mouseClick(tile, Qt::LeftButton, {}, tile->PauseButton().center());
        QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(asked, (QStringList{"pause A", "trend A"}));
    }

    // The tile's alarm line names its bed's highest condition: the order's
    // alarms among the bed's own, by their priority (AlarmPriorities.h).
    void theAlarmLineSaysTheHighestCondition_data()
    {
        QTest::addColumn<QStringList>("conditions");
        QTest::addColumn<QString>("line");
        namespace t = nimbrel::station_text;
        QTest::newRow("free flow") << QStringList{"freeflow"} << t::FreeFlow();
        QTest::newRow("a rate off its order") << QStringList{"deviation"} << t::RateDeviation();
        QTest::newRow("the volume reached") << QStringList{"volume"} << t::VolumeReached();
        QTest::newRow("free flow above a rate off") << QStringList{"deviation", "freeflow"} << t::FreeFlow();
        QTest::newRow("the bed's own alarm above free flow") << QStringList{"freeflow", "alarm"} << t::DropsStopped();
        QTest::newRow("a rate off above a bag low") << QStringList{"baglow", "deviation"} << t::RateDeviation();
        QTest::newRow("the volume reached above a bag low") << QStringList{"baglow", "volume"} << t::VolumeReached();
        QTest::newRow("a silent bedside above the volume reached")
            << QStringList{"volume", "silent"} << t::SilentBedside();
        QTest::newRow("none") << QStringList{} << QString();
    }

    void theAlarmLineSaysTheHighestCondition()
    {
        QFETCH(QStringList, conditions);
        QFETCH(QString, line);
        StationScript run;
        QVERIFY(run.Run("0 up\n0 state A\n").isEmpty());
        // A copy, so the flags can be set in any mixture without a script that leads there. The
        // station keeps its own bed unchanged.
        Bed bed = run.Station().Beds().at("A");
        // An unknown word in a row makes at() throw, so a misspelt condition cannot pass as an
        // empty one.
        const std::map<QString, bool Bed::*> kFlags = {
            {"alarm", &Bed::alarm},          {"freeflow", &Bed::freeFlow},    {"deviation", &Bed::rateDeviation},
            {"volume", &Bed::volumeReached}, {"silent", &Bed::silentBedside}, {"baglow", &Bed::bagLow}};
        for (const QString& c : conditions)
            bed.*kFlags.at(c) = true;
        VirtualClock clock;
        const AlarmFlash flash(clock.MakeTimers(), [] {});
        const BedTile tile(bed, run.Station(), flash, nullptr);
        QCOMPARE(tile.AlarmLine(), line);
    }

    // An order puts itself and the rate it is judged on in the drip's line,
    // above the alarm line and within the tile's width.
    void aTileShowsItsOrderAndTheRateJudgedAgainstIt()
    {
        StationScript run;
        QVERIFY(run.Run("0 up\n0 state A drops_per_ml=20\n0 order A 120ml/h\n").isEmpty());
        VirtualClock clock;
        const AlarmFlash flash(clock.MakeTimers(), [] {});
        // The tile is built once and read after each later step, so Lines() has to follow the
        // station's bed as it is now.
        const BedTile tile(run.Station().Beds().at("A"), run.Station(), flash, nullptr);
        namespace t = nimbrel::station_text;
        QVERIFY2(tile.Lines().contains(t::OrderAndRate().arg("120", "—")), qPrintable(tile.Lines().join('|')));
        // 40 drops a minute at 20 drops per ml: 120 ml/h.
        QVERIFY(run.Run("1000 drip A 40 90\n").isEmpty());
        const QString line = t::OrderAndRate().arg("120", "120");
        QVERIFY2(tile.Lines().contains(line), qPrintable(tile.Lines().join('|')));
        QFont face(QStringLiteral("IPAGothic"));
        face.setPixelSize(17);
        QVERIFY(QFontMetrics(face).horizontalAdvance(line) <= kTileWidth - 22);
        QVERIFY(run.Run("100000 order A end\n").isEmpty());
        // Ended, the drip's line is the bedside's flow again.
        QVERIFY2(!tile.Lines().join('|').contains(t::OrderAndRate().section('%', 0, 0)),
                 qPrintable(tile.Lines().join('|')));
    }

    void shot()
    {
        // Not a check: a picture of a small ward for a person to look at.
        if (qEnvironmentVariableIsEmpty("NIMBREL_STATION_SHOT"))
            QSKIP("NIMBREL_STATION_SHOT names the picture to write");
        StationScript run;
        QString ward = QStringLiteral("0 up\n");
        // Each arg() fills the lowest marker left, and both %1 take the bed number. Bed 12 gets
        // value 540 and a trend of 480 drops.
        for (int i = 1; i <= 12; ++i)
            ward += QStringLiteral("0 state %1 value=%2 drops_per_ml=20\n0 trend %1 %3\n")
                        .arg(i)
                        .arg(300 + 20 * i)
                        .arg(40 * i);
        ward += "0 state 3 alarm=true value=640\n0 state 7 mode=surface flow_ml_h=0\n0 status 5 lost\n"
                "0 state 9 sound_ready=false\n0 bag 2 500\n0 pause 3\n0 state 11 state=idle\n";
        QVERIFY(run.Run(ward).isEmpty());
        VirtualClock flash;
        StationWindow window(run.Station(), flash.MakeTimers());
        window.resize(1920 / 2 + 30, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.Refresh();
        QTest::qWait(100);
        window.grab().save(qEnvironmentVariable("NIMBREL_STATION_SHOT"));
    }
};

// A QApplication is needed, since the tests create widgets and send them clicks.
QTEST_MAIN(StationWindowTest)
#include "StationWindowTest.moc"
