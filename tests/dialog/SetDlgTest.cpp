// The settings dialog as a widget: the layout of its template, the keyboard's
// way through it, its modal loop, and how edit fields read numbers.
#include "settings/SetDlg.h"
#include "platform/ModalDialog.h"
#include "settings/DataExchange.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <optional>

using namespace nimbrel;

// The data table carries its cells as Qt meta types, so the column type std::optional<qint64> is
// declared to that system. The macro specialises a Qt template and must stay at global scope,
// ahead of the addColumn that uses the type.
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {

// Push buttons, radio buttons and check boxes all answer through QAbstractButton. A list or an
// edit field gives an empty string whatever it holds, which is why those rows of the control table
// expect "".
QString TextOf(QWidget* w)
{
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        return button->text();
    return {};
}

// A widget that is no combo box leaves box null, which stops the loop at once. The empty list then
// fails the caller's comparison instead of crashing the test.
QStringList ItemsOf(QWidget* w)
{
    QStringList items;
    auto* box = qobject_cast<QComboBox*>(w);
    for (int i = 0; box && i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// Runs DoModal with `whileOpen` called on the open dialog, which it must end.
int RunWith(CSetDlg& dlg, const std::function<void(CSetDlg&)>& whileOpen)
{
    // No event loop runs here: the dialog is shown, driven by direct calls, and its accept or
    // reject leaves the result that is handed back to DoModal.
    SetModalRunner([&](QDialog& d) {
        d.show();
        whileOpen(dlg);
        return d.result();
    });
    const int result = dlg.DoModal();
    // The runner holds references to dlg and whileOpen, so it must not outlive this call. Clearing
    // it also gives realModalLoopServesEvents the program's own loop.
    SetModalRunner({});
    return result;
}

} // namespace

// Each test builds its own dialog, so no setting carries over between them. The modal runner is
// the one thing they share, and RunWith clears it after use.
class SetDlgTest : public QObject {
    Q_OBJECT
private slots:
    // The 22 controls in template order: kind, id and text.
    void controlsInTemplateOrder()
    {
        CSetDlg dlg;
        struct Expected {
            const char* kind;
            int id;
            const char* text;
        };
        // Rows follow the dialog's child list, so creating a control earlier or later in the
        // dialog breaks this test. Id -1 marks the labels, which cannot be told apart by id.
        const Expected expected[] = {
            {"QPushButton", 1, "設定"},
            {"QPushButton", 2, "キャンセル"},
            {"QComboBox", 1000, ""},
            {"QLabel", -1, "監視モード"},
            {"QLabel", -1, "キャリブレーション方法"},
            {"QRadioButton", 1001, "手入力"},
            {"QRadioButton", 1002, "基準値より"},
            {"QRadioButton", 1003, "滴下時と空の値を実測(中間値で警告）"},
            {"QLineEdit", 1005, ""},
            {"QLabel", -1, "で警告(0-1000)"},
            {"QLineEdit", 1004, ""},
            {"QLabel", -1, "値が変化したら(0-1000)"},
            {"QComboBox", 1008, ""},
            {"QLabel", -1, "警告までの時間"},
            {"QLineEdit", 1006, ""},
            {"QLabel", -1, "秒(0-300)"},
            {"QLabel", -1, "監視ポート(0-7)"},
            {"QComboBox", 1007, ""},
            {"QCheckBox", 1009, "LED点灯(digital output 0)"},
            {"QLabel", -1, "点滴キットの流量設定"},
            {"QLineEdit", 1010, ""},
            {"QLabel", -1, "滴で1ml"},
        };
        // Direct children only: a combo box has inner widgets of its own, which would otherwise be
        // counted as controls.
        const auto children = dlg.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        // Compared before the loop because a failed QCOMPARE leaves the function, which keeps
        // expected[i] within the table.
        QCOMPARE(children.size(), qsizetype(std::size(expected)));
        for (qsizetype i = 0; i < children.size(); ++i) {
            const Expected& e = expected[i];
            QWidget* w = children[i];
            QVERIFY2(w->inherits(e.kind), qPrintable(QStringLiteral("control %1 is a %2")
                                                         .arg(i + 1)
                                                         .arg(QString::fromLatin1(w->metaObject()->className()))));
            QCOMPARE(CSetDlg::ControlId(w), e.id);
            QCOMPARE(TextOf(w), QString::fromUtf8(e.text));
            // Only a positive id belongs to a single control, so only those are looked up again
            // through Control.
            if (e.id > 0)
                QCOMPARE(dlg.Control(e.id), w);
        }
        QCOMPARE(dlg.windowTitle(), QStringLiteral("設定"));
    }

    // Item i stands for the value i; the mode and direction lists take no
    // typing, so they can hand over nothing but an item.
    void listsInOrderAndNotEditable()
    {
        CSetDlg dlg;
        QCOMPARE(ItemsOf(dlg.Control(1000)), (QStringList{QStringLiteral("水面"), QStringLiteral("滴下")}));
        QCOMPARE(ItemsOf(dlg.Control(1008)), (QStringList{QStringLiteral("0.測定値がアラームレベルを超えたら警告"),
                                                          QStringLiteral("1.測定値がアラームレベルを下回ったら警告")}));
        QCOMPARE(ItemsOf(dlg.Control(1007)), (QStringList{"0", "1", "2", "3", "4", "5", "6", "7"}));
        // The cast needs no null check: the comparisons above have already failed if one of the
        // three were not a combo box.
        for (int id : {1000, 1007, 1008})
            QVERIFY(!qobject_cast<QComboBox*>(dlg.Control(id))->isEditable());
    }

    // Not resizable, a caption and a close box, no minimise or maximise box;
    // every text fits its control at the dialog font's metrics.
    void fixedFrameAndTextsShownWhole()
    {
        CSetDlg dlg;
        QVERIFY(dlg.minimumSize() == dlg.maximumSize());
        const Qt::WindowFlags flags = dlg.windowFlags();
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(flags & Qt::WindowTitleHint);
        QVERIFY(
            !(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint)));
        // A child's geometry is given in its parent's coordinates, so the dialog's area is taken
        // from 0,0 and not from its place on the screen.
        const QRect inside(QPoint(0, 0), dlg.size());
        for (QWidget* w : dlg.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            QVERIFY2(inside.contains(w->geometry()), qPrintable(w->objectName()));
            if (qobject_cast<QLabel*>(w) || qobject_cast<QRadioButton*>(w) || qobject_cast<QCheckBox*>(w))
                QVERIFY2(w->sizeHint().width() <= w->width(), qPrintable(TextOf(w)));
        }
    }

    // The dialog opens on "設定"; Tab goes through the controls in template
    // order and never reaches the radio group, which the mouse does.
    void keyboardPathFromTheSetButton()
    {
        CSetDlg dlg;
        QList<int> path;
        int focusedRadio = -1;
        bool checkedByMouse = false;
        RunWith(dlg, [&](CSetDlg& d) {
            // Key focus moves only in an active window, so the test waits for activation first. A
            // failed QVERIFY leaves just this lambda; path then stays empty and the comparison
            // after the run fails too.
            QApplication::setActiveWindow(&d);
            QVERIFY(QTest::qWaitForWindowActive(&d));
            // The id is noted before each Tab, so eleven rounds cover the ten stops and then show
            // the focus back on button 1.
            for (int i = 0; i < 11; ++i) {
                path << CSetDlg::ControlId(d.focusWidget());
                QTest::keyClick(d.focusWidget(), Qt::Key_Tab);
            }
            QTest::mouseClick(d.Control(1002), Qt::LeftButton);
            focusedRadio = CSetDlg::ControlId(d.focusWidget());
            checkedByMouse = qobject_cast<QRadioButton*>(d.Control(1002))->isChecked();
            d.reject();
        });
        QCOMPARE(path, (QList<int>{1, 2, 1000, 1005, 1004, 1008, 1006, 1007, 1009, 1010, 1}));
        QCOMPARE(focusedRadio, 1002);
        QVERIFY(checkedByMouse);
    }

    // The program's own modal loop: application-modal, and the loop goes on
    // serving timers and queued events (the board's hand-over) while it is open.
    void realModalLoopServesEvents()
    {
        QWidget owner;
        owner.show();
        CSetDlg dlg(&owner);
        dlg.m_nDropsPerMl = 15;
        dlg.m_nAlarmDelay = 10;
        bool timerSeenModal = false;
        bool queuedRan = false;
        // Armed before DoModal, the timer can fire only once the dialog's loop is running. The
        // call it queues needs a further turn of that loop, so timers and posted events are proved
        // separately.
        QTimer::singleShot(0, &dlg, [&] {
            timerSeenModal = QApplication::activeModalWidget() == &dlg && dlg.isVisible();
            QMetaObject::invokeMethod(
                &dlg,
                [&] {
                    queuedRan = true;
                    // This click is what ends the loop: if queued events were not served, DoModal
                    // would not return.
                    QTest::mouseClick(dlg.Control(IDCANCEL), Qt::LeftButton);
                },
                Qt::QueuedConnection);
        });
        QCOMPARE(dlg.DoModal(), IDCANCEL);
        QVERIFY(timerSeenModal);
        QVERIFY(queuedRan);
        QCOMPARE(dlg.windowModality(), Qt::WindowModal); // modal to its owner only
    }

    // Confirming ends the dialog only when every field passes; the Enter key
    // confirms as the button does.
    void enterConfirmsLikeTheButton()
    {
        CSetDlg dlg;
        dlg.m_nDropsPerMl = 15;
        const int result = RunWith(dlg, [](CSetDlg& d) {
            qobject_cast<QLineEdit*>(d.Control(1006))->setText(QStringLiteral("42"));
            // The edit field leaves Return to the dialog, which presses its default button. The 42
            // found in m_nAlarmDelay afterwards shows that the typed text was moved into the
            // member.
            QTest::keyClick(d.Control(1006), Qt::Key_Return);
        });
        QCOMPARE(result, IDOK);
        QCOMPARE(dlg.m_nAlarmDelay, 42);
    }

    // QTest finds this table by the _data suffix and runs readsLikePercentD once for each row. V()
    // stands for "no number could be read".
    void readsLikePercentD_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<qint64>>("value");
        using V = std::optional<qint64>;
        QTest::newRow("digits") << "12" << V(12);
        QTest::newRow("blanks, sign, trailing text") << " \t -5x" << V(-5);
        QTest::newRow("plus") << "+7" << V(7);
        QTest::newRow("trailing digits after text ignored") << "12ab34" << V(12);
        // The escape takes exactly four hex digits, so the text is U+3000 followed by the digit 9.
        QTest::newRow("ideographic space skipped") << QStringLiteral("\u30009") << V(9);
        QTest::newRow("empty") << "" << V();
        QTest::newRow("blanks only") << "   " << V();
        QTest::newRow("letter first") << "a1" << V();
        QTest::newRow("sign alone") << "-" << V();
        QTest::newRow("blank between sign and digits") << "- 5" << V();
        QTest::newRow("two signs") << "+-5" << V();
        QTest::newRow("full-width digits") << QStringLiteral("１２") << V();
        QTest::newRow("int32 max") << "2147483647" << V(2147483647);
        QTest::newRow("int32 min") << "-2147483648" << V(-2147483648LL);
        // Cut to 32 bits this would read as 0, which lies inside the 0-300 the dialog shows for
        // the delay. The 64-bit result keeps it recognisably too large.
        QTest::newRow("2^32 not wrapped") << "4294967296" << V(4294967296LL);
        // The text exceeds what qint64 can hold, and the reader answers with exactly 2^62, or
        // -2^62 in the next row. The cast comes before the shift because an int cannot be shifted
        // by 62.
        QTest::newRow("huge stays huge") << "99999999999999999999999999" << V(qint64(1) << 62);
        QTest::newRow("huge negative stays negative") << "-99999999999999999999999999" << V(-(qint64(1) << 62));
    }
    void readsLikePercentD()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<qint64>, value);
        // An empty optional differs from one holding 0, so unreadable text cannot pass for a zero.
        QCOMPARE(ReadDecimal(text), value);
    }
};

QTEST_MAIN(SetDlgTest)
#include "SetDlgTest.moc"
