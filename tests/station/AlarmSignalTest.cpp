// The signal of each alarm priority as the station gives it, measured on
// virtual time: the flashing's rate and duty cycle within what IEC 60601-1-8
// asks, the two phases plainly apart, the colour of the priority and its sound.
#include "station/AlarmFlash.h"
#include "support/VirtualTime.h"

#include <QColor>
#include <QTest>

using namespace nimbrel;
using namespace nimbrel::station;

// QTest::addColumn and QFETCH carry their values in a QVariant, so Priority and Sound must be
// known to the meta-type system before the data function uses them as columns.
Q_DECLARE_METATYPE(nimbrel::station::Priority)
Q_DECLARE_METATYPE(nimbrel::station::Sound)

class AlarmSignalTest : public QObject {
    Q_OBJECT
private slots:
    void eachPriorityHasItsSignal_data()
    {
        QTest::addColumn<Priority>("priority");
        QTest::addColumn<double>("lowestHz"); // 0: steady
        QTest::addColumn<double>("highestHz");
        QTest::addColumn<QString>("hue"); // of the first phase: red, yellow, yellow-or-cyan, or none
        QTest::addColumn<Sound>("sound");
        // Over the ten seconds measured below, 1.4 to 2.8 Hz means 14 to 28 entries into the first
        // phase, and the medium row's 0.4 to 0.8 Hz means 4 to 8.
        QTest::newRow("high") << Priority::High << 1.4 << 2.8 << "red" << Sound::High;
        QTest::newRow("medium") << Priority::Medium << 0.4 << 0.8 << "yellow" << Sound::Medium;
        QTest::newRow("low") << Priority::Low << 0.0 << 0.0 << "yellow-or-cyan" << Sound::Low;
        QTest::newRow("none") << Priority::None << 0.0 << 0.0 << "none" << Sound::None;
    }

    void eachPriorityHasItsSignal()
    {
        QFETCH(Priority, priority);
        QFETCH(double, lowestHz);
        QFETCH(double, highestHz);
        QFETCH(QString, hue);
        QFETCH(Sound, sound);

        VirtualClock clock;
        int told = 0;
        // The callback holds told by reference and the timers come from clock, so both are
        // declared first and outlive flash.
        AlarmFlash flash(clock.MakeTimers(), [&told] { ++told; });
        // Ten seconds, looked at every millisecond.
        constexpr int kMs = 10000;
        int firstMs = 0, turns = 0, rises = 0, turnsTold = 0;
        // Sampled before the first step, so that a turn in the very first millisecond counts too.
        bool was = flash.FirstPhase(priority);
        for (int ms = 0; ms < kMs; ++ms) {
            // Taken before the clock moves: a turn seen after this step must have been told during
            // this same step, not some time earlier.
            const int before = told;
            clock.Advance(1);
            const bool now = flash.FirstPhase(priority);
            // The bools add as 0 or 1. A full cycle makes two turns but one rise, so rises give
            // the rate and firstMs the duty cycle.
            firstMs += now;
            turns += now != was;
            rises += now && !was;
            if (now != was) {
                QVERIFY2(told > before, "a turn of phase is told to the window");
                turnsTold += flash.TurnedNow(priority);
            }
            was = now;
        }
        QCOMPARE(turnsTold, turns);
        // For example, 20 rises in 10 s are 2.0 Hz, and 4000 of the 10000 samples in the first
        // phase are a duty of 0.4.
        const double hz = rises / (kMs / 1000.0);
        const double duty = static_cast<double>(firstMs) / kMs;
        const AlarmSignal& signal = SignalOf(priority);
        QCOMPARE(signal.priority, priority);
        if (lowestHz == 0) {
            QCOMPARE(turns, 0);
        } else {
            QVERIFY2(hz >= lowestHz && hz <= highestHz, qPrintable(QString::number(hz)));
            QVERIFY2(duty >= 0.2 && duty <= 0.6, qPrintable(QString::number(duty)));
            // A clear contrast between the phases, and the text readable on both.
            auto gray = [](std::uint32_t rgb) { return qGray(static_cast<QRgb>(rgb)); };
            // qGray runs from 0 to 255. Pure red comes to 87, so white (255) differs from it by
            // more than 100 and black (0) does not.
            QVERIFY(std::abs(gray(signal.back) - gray(signal.offBack)) > 100);
            QVERIFY(std::abs(gray(signal.ink) - gray(signal.back)) > 100);
            QVERIFY(std::abs(gray(signal.offInk) - gray(signal.offBack)) > 100);
        }
        const QColor first = QColor::fromRgb(signal.back);
        // Red lies at both ends of the hue circle, hence the two ranges. A gray has hue -1, which
        // would pass as red by hue alone, so saturation is checked as well.
        const int h = first.hsvHue();
        if (hue == QLatin1String("red"))
            QVERIFY2((h <= 10 || h >= 350) && first.hsvSaturation() > 200, qPrintable(first.name()));
        else if (hue == QLatin1String("yellow"))
            QVERIFY2(h >= 40 && h <= 60 && first.hsvSaturation() > 200, qPrintable(first.name()));
        else if (hue == QLatin1String("yellow-or-cyan"))
            QVERIFY2(((h >= 40 && h <= 60) || (h >= 170 && h <= 200)) && first.hsvSaturation() > 100,
                     qPrintable(first.name()));
        else
            QVERIFY2(first.hsvSaturation() < 30, qPrintable(first.name()));
        QCOMPARE(signal.sound, sound);
    }
};

QTEST_GUILESS_MAIN(AlarmSignalTest)
#include "AlarmSignalTest.moc"
