// The pauses between connects, with the random draw scripted: capped at 5 s,
// never below three quarters of their step, reset by an accepted connection,
// and long for a cause that retrying cannot mend.
#include "backends/mqtt/ReconnectPacing.h"

#include <QTest>

using nimbrel::mqtt::ReconnectPacing;

class ReconnectPacingTest : public QObject {
    Q_OBJECT
private slots:
    void pauses_data()
    {
        QTest::addColumn<double>("draw");
        QTest::addColumn<QList<int>>("expected"); // seven pauses in a row
        QTest::newRow("lowest draw") << 0.0 << QList<int>{750, 1500, 3000, 3750, 3750, 3750, 3750};
        QTest::newRow("middle draw") << 0.5 << QList<int>{875, 1750, 3500, 4375, 4375, 4375, 4375};
        QTest::newRow("highest draw") << 0.9999999 << QList<int>{999, 1999, 3999, 4999, 4999, 4999, 4999};
        QTest::newRow("a draw out of range is held in it")
            << 7.0 << QList<int>{1000, 2000, 4000, 5000, 5000, 5000, 5000};
    }

    void pauses()
    {
        QFETCH(double, draw);
        QFETCH(QList<int>, expected);
        ReconnectPacing pacing([draw] { return draw; });
        QList<int> got;
        for (int i = 0; i < expected.size(); ++i)
            got << pacing.NextPauseMs(false);
        QCOMPARE(got, expected);
    }

    void resetAndLastingCauses()
    {
        double draw = 0.0;
        ReconnectPacing pacing([&draw] { return draw; });
        pacing.NextPauseMs(false);
        pacing.NextPauseMs(false);
        pacing.Reset();
        QCOMPARE(pacing.NextPauseMs(false), 750); // from the first step again
        QCOMPARE(pacing.NextPauseMs(true), 22500);
        draw = 0.9999999;
        QCOMPARE(pacing.NextPauseMs(true), 29999);
        QCOMPARE(pacing.NextPauseMs(false), 1999); // a lasting cause does not advance the steps
    }
};

QTEST_GUILESS_MAIN(ReconnectPacingTest)
#include "ReconnectPacingTest.moc"
