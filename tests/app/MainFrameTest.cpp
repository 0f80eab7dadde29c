// The main window: its caption, its fixed size around the panel, a menu bar
// and nothing else around the panel; the start when no guard can be had; the
// dialogs over it block it and leave another window of the program live.
#include "AppFixture.h"

#include "app/AboutDlg.h"
#include "app/nimbrelDoc.h"
#include "res/Texts.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTimer>

#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

using namespace nimbrel;
using namespace nimbrel::testing;

class MainFrameTest : public QObject {
    Q_OBJECT

    static void ClickThroughWindow(QWidget& target)
    {
        QWidget* top = target.window();
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, target.mapTo(top, target.rect().center()));
    }

private slots:
    // Each dialog over the main window: while it is open, a click on the
    // panel's button does nothing, and a click on a window of its own (as the
    // virtual board is) still takes effect.
    void dialogsBlockOnlyTheMainWindow_data()
    {
        QTest::addColumn<int>("dialog");
        QTest::newRow("version box") << 0;
        QTest::newRow("settings dialog") << 1;
        QTest::newRow("message box") << 2;
    }
    void dialogsBlockOnlyTheMainWindow()
    {
        QFETCH(int, dialog);
        AppFixture f;
        QVERIFY(f.Start());
        QWidget other;
        auto* plug = new QCheckBox(QStringLiteral("plug"), &other);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        QVERIFY(QTest::qWaitForWindowExposed(&f.Frame()));
        // The fixture has no alarm.wav: that box is said first, to the fixture.
        QTRY_COMPARE(f.messages, QStringList{text::AlarmSoundUnavailable()});

        bool checked = false;
        QTimer::singleShot(0, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            // Through the window system, where a modal dialog blocks windows.
            ClickThroughWindow(*plug);
            ClickThroughWindow(*f.Panel().m_btnMonitor);
            checked = true;
            modal->close();
        });
        switch (dialog) {
        case 0:
            OnAppAbout(&f.Frame());
            break;
        case 1:
            f.Panel().OnSettings();
            break;
        default:
            SetMessageSink({});
            ShowOperatorMessage(QStringLiteral("x"), &f.Frame());
        }
        QVERIFY(checked);
        QVERIFY(plug->isChecked());
        QCOMPARE(f.Panel().m_nState, 0); // monitoring was not started
    }

    void captionFollowsTheDocumentTitle()
    {
        AppFixture f;
        QVERIFY(f.Start());
        QCOMPARE(f.Frame().windowTitle(), QStringLiteral("Nimbrel - Untitled"));
        f.app->Document()->SetPathName(QStringLiteral("/some/folder/notes.txt"));
        QCOMPARE(f.Frame().windowTitle(), QStringLiteral("Nimbrel - notes.txt"));
        f.app->Document()->OnNewDocument();
        QCOMPARE(f.Frame().windowTitle(), QStringLiteral("Nimbrel - Untitled"));
        QCOMPARE(f.app->Document()->GetPathName(), QString());
    }

    void fixedSizeWithMenuBarOnly()
    {
        AppFixture f;
        QVERIFY(f.Start());
        CMainFrame& frame = f.Frame();
        QVERIFY(frame.isVisible());
        QVERIFY(frame.MenuBar() != nullptr);
        QVERIFY(frame.findChild<QStatusBar*>() == nullptr);
        QVERIFY(frame.findChildren<QToolBar*>().isEmpty());

        const Qt::WindowFlags flags = frame.windowFlags();
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(flags & Qt::WindowMinimizeButtonHint);
        QVERIFY(flags & Qt::WindowCloseButtonHint);

        QCOMPARE(f.Panel().size(), QSize(301, 301));
        const QSize size = frame.size();
        QCOMPARE(frame.minimumSize(), size);
        QCOMPARE(frame.maximumSize(), size);
        frame.resize(size + QSize(100, 100));
        QCoreApplication::processEvents();
        QCOMPARE(frame.size(), size);
        QCOMPARE(f.Panel().size(), QSize(301, 301));

        // Menus added later grow the window, never the panel.
        frame.MenuBar()->addMenu(QStringLiteral("ファイル(&F)"));
        QCoreApplication::processEvents();
        QCOMPARE(f.Panel().size(), QSize(301, 301));
        QCOMPARE(frame.minimumSize(), frame.maximumSize());
    }

    void closeBoxEndsInOrder()
    {
        AppFixture f;
        QVERIFY(f.Start());
        QVERIFY(!f.app->MainWindowClosed());
        QVERIFY(f.Frame().close());
        QVERIFY(f.app->MainWindowClosed());
        QCOMPARE(QString::fromStdString(ScriptedBoard::Instance().State()), QStringLiteral("open"));
        f.app->DestroyMainWindow(); // after the loop
        QCOMPARE(QString::fromStdString(ScriptedBoard::Instance().State()), QStringLiteral("closed"));
        QCOMPARE(QString::fromStdString(ScriptedBoard::Instance().Led()), QStringLiteral("off"));
        QCOMPARE(f.app->ExitInstance(), 0);
        // The guard is free again.
        QCOMPARE(InstanceGuard::AcquireFile(f.GuardPath()).GetState(), InstanceGuard::State::First);
    }

    void startsWhenNoGuardCanBeHad()
    {
        // The lock file's folder is missing: the monitor runs all the same.
        AppFixture f;
        const QString nowhere = f.Dir() + QStringLiteral("/missing/nimbrel.lock");
        QVERIFY(f.Start([nowhere] { return InstanceGuard::AcquireFile(nowhere); }));
        QVERIFY(f.app->Guard() != nullptr);
        QCOMPARE(f.app->Guard()->GetState(), InstanceGuard::State::Unavailable);
        QVERIFY(!f.app->Guard()->Problem().isEmpty());
        QCOMPARE(ScriptedBoard::Instance().Opens(), 1);
        QVERIFY(f.Frame().isVisible());
        QVERIFY(f.messages.isEmpty());
    }

    void refusedStartKeepsTheRunningGuard()
    {
        AppFixture f;
        InstanceGuard first = InstanceGuard::AcquireFile(f.GuardPath());
        QVERIFY(!f.Start());
        QCOMPARE(f.messages, QStringList{QStringLiteral("二重起動です")});
        QVERIFY(f.app->MainFrame() == nullptr);
        QCOMPARE(f.app->ExitInstance(), 1);
        QVERIFY(f.app->Guard() == nullptr);
        // The refused start closed its own handle only.
        QCOMPARE(first.GetState(), InstanceGuard::State::First);
        QCOMPARE(InstanceGuard::AcquireFile(f.GuardPath()).GetState(), InstanceGuard::State::AlreadyRunning);
    }
};

QTEST_MAIN(MainFrameTest)
#include "MainFrameTest.moc"
