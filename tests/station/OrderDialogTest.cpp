// The infusion order's dialog, driven as a nurse would: what is typed and
// chosen becomes the bed's order at the station, or ends it.
#include "station/OrderDialog.h"
#include "StationScript.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace nimbrel::station;

namespace {

// Types into a spin box as a nurse does: all selected, the figure typed over it.
void TypeInto(QDoubleSpinBox* spin, const QString& figure)
{
    spin->setFocus();
    spin->selectAll();
    QTest::keyClicks(spin, figure);
}

} // namespace

class OrderDialogTest : public QObject {
    Q_OBJECT
private slots:
    // Each row: the order the bed had (a script line, or none), what is typed
    // and chosen, whether it is accepted, and the order the bed then has.
    void whatIsEnteredBecomesTheBedsOrder_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("volume");
        QTest::addColumn<bool>("end");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<double>("rateAfter");
        QTest::addColumn<double>("volumeAfter");
        QTest::addColumn<int>("orders"); // order records kept at the end
        QTest::newRow("a first order, rate alone") << ""
                                                   << "120"
                                                   << "" << false << true << 120.0 << 0.0 << 1;
        QTest::newRow("a first order with its volume") << ""
                                                       << "83.5"
                                                       << "500" << false << true << 83.5 << 500.0 << 1;
        QTest::newRow("cancelled: no order") << ""
                                             << "120"
                                             << "500" << false << false << 0.0 << 0.0 << 0;
        QTest::newRow("a new rate replaces the order") << "0 order A 120ml/h volume=500"
                                                       << "60"
                                                       << "" << false << true << 60.0 << 500.0 << 2;
        QTest::newRow("the same order accepted again is no new one") << "0 order A 120ml/h volume=500"
                                                                     << ""
                                                                     << "" << false << true << 120.0 << 500.0 << 1;
        QTest::newRow("the order ended") << "0 order A 120ml/h volume=500"
                                         << ""
                                         << "" << true << true << 0.0 << 0.0 << 1;
        QTest::newRow("ending cancelled keeps it") << "0 order A 120ml/h"
                                                   << ""
                                                   << "" << true << false << 120.0 << 0.0 << 1;
    }

    void whatIsEnteredBecomesTheBedsOrder()
    {
        QFETCH(QString, before);
        QFETCH(QString, rate);
        QFETCH(QString, volume);
        QFETCH(bool, end);
        QFETCH(bool, accept);
        QFETCH(double, rateAfter);
        QFETCH(double, volumeAfter);
        QFETCH(int, orders);
        StationScript run;
        QVERIFY(run.Run("0 up\n0 state A\n" + before).isEmpty());
        const InfusionOrder had = run.Station().Beds().at("A").bag.order;

        bool driven = false;
        QTimer::singleShot(0, this, [&] {
            auto* dialog = qobject_cast<OrderDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            auto* rateBox = dialog->findChild<QDoubleSpinBox*>("rate");
            auto* volumeBox = dialog->findChild<QDoubleSpinBox*>("volume");
            auto* endBox = dialog->findChild<QCheckBox*>("end");
            // The bed's order is what the dialog starts from.
            if (had.Active()) {
                QCOMPARE(rateBox->value(), had.rateMlH);
                QCOMPARE(volumeBox->value(), had.volumeMl);
            }
            QCOMPARE(endBox->isEnabled(), had.Active());
            if (!rate.isEmpty())
                TypeInto(rateBox, rate);
            if (!volume.isEmpty())
                TypeInto(volumeBox, volume);
            if (end) {
                QTest::mouseClick(endBox, Qt::LeftButton, {}, QPoint(5, endBox->height() / 2));
                QVERIFY(endBox->isChecked());
                QVERIFY(!rateBox->isEnabled());
            }
            auto* buttons = dialog->findChild<QDialogButtonBox*>();
            QTest::mouseClick(buttons->button(accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel),
                              Qt::LeftButton);
            driven = true;
        });
        QWidget parent;
        OrderDialog::Ask(run.Station(), "A", &parent);
        QVERIFY(driven);

        const InfusionOrder& now = run.Station().Beds().at("A").bag.order;
        QCOMPARE(now.rateMlH, rateAfter);
        QCOMPARE(now.volumeMl, volumeAfter);
        int kept = 0;
        for (const Record& r : run.Records())
            kept += r.kind == record::kOrder;
        QCOMPARE(kept, orders);
        if (now.Active()) // a new order is judged as the station is told to judge one
            QCOMPARE(now.tolerance.deviationPct, run.Station().DefaultTolerance().deviationPct);
    }
};

QTEST_MAIN(OrderDialogTest)
#include "OrderDialogTest.moc"
