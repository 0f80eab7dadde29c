// The version box: its layout, and the monitor going on behind it.
#include "support/PanelFixture.h"

#include "app/AboutDlg.h"
#include "platform/ModalDialog.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace nimbrel;
using namespace nimbrel::testing;

class AboutDlgTest : public QObject {
    Q_OBJECT
private slots:
    void contentInTemplateOrder()
    {
        CAboutDlg box;
        QCOMPARE(box.windowTitle(), QStringLiteral("バージョン情報 nimbrel"));
        const auto children = box.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        QCOMPARE(children.size(), 4);
        auto* icon = qobject_cast<QLabel*>(children[0]);
        auto* version = qobject_cast<QLabel*>(children[1]);
        auto* second = qobject_cast<QLabel*>(children[2]);
        auto* ok = qobject_cast<QPushButton*>(children[3]);
        QVERIFY(icon && version && second && ok);
        QVERIFY(!icon->pixmap().isNull());
        QCOMPARE(version->text(), QStringLiteral("nimbrel Version 1.0"));
        QVERIFY(!second->text().isEmpty());
        QCOMPARE(version->textFormat(), Qt::PlainText); // an ampersand would be a character
        QCOMPARE(ok->text(), QStringLiteral("OK"));
        QVERIFY(ok->isDefault());
        QCOMPARE(box.focusWidget(), ok);
        QVERIFY(box.minimumSize() == box.maximumSize());
        for (QLabel* label : {version, second})
            QVERIFY2(label->sizeHint().width() <= label->width(), qPrintable(label->text()));
    }

    // Modal over the main window, while monitoring goes on: an alarm that
    // falls due is raised, and its sound repeated, behind the box.
    void alarmRaisedBehindTheBox()
    {
        PanelFixture f;
        f.WriteSettings(SettingsBytes({0, 500, 0, 0, 500, 0, 5, 0, 1, 15}));
        f.WriteSound();
        CnimbrelView& panel = f.Build();
        panel.OnMonitor();
        ScriptedBoard::Instance().ReportSensor(0, 600);
        panel.DeliverBoardEvents();
        QCOMPARE(panel.m_bAlarmArmed, 1);

        bool modal = false;
        int playsWhileOpen = 0;
        SetModalRunner([&](QDialog& box) {
            box.show();
            modal = box.windowModality() == Qt::WindowModal; // modal to the main window only
            f.clock.Advance(5000 + 3000);
            playsWhileOpen = int(f.Sound().Plays());
            QTest::keyClick(&box, Qt::Key_Escape);
            return box.result();
        });
        OnAppAbout(&panel);
        SetModalRunner({});
        QVERIFY(modal);
        QCOMPARE(panel.m_bAlarmOn, 1);
        QCOMPARE(panel.m_strStatus1, QStringLiteral("警告"));
        QCOMPARE(playsWhileOpen, 2); // raised, then restarted after 3 s
        QCOMPARE(panel.m_nState, STATE_MONITORING);
    }
};

QTEST_MAIN(AboutDlgTest)
#include "AboutDlgTest.moc"
