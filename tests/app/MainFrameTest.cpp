// The main window: its caption, its fixed size around the panel, a menu bar
// and nothing else around the panel; the start when no guard can be had.
#include "AppFixture.h"

#include "app/nimbrelDoc.h"

#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

using namespace nimbrel;
using namespace nimbrel::testing;

class MainFrameTest : public QObject {
    Q_OBJECT

private slots:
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
