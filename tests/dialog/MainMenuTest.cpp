// The main window's menu bar, its accelerator table and the file choosers,
// on a real frame around a panel on virtual time.
#include "support/PanelFixture.h"

#include "app/MainFrm.h"
#include "app/nimbrelDoc.h"
#include "platform/ModalDialog.h"
#include "platform/OperatorMessages.h"

#include <QAction>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

using namespace nimbrel;
using namespace nimbrel::testing;

namespace {

struct Frame {
    PanelFixture env;
    CnimbrelDoc doc;
    std::unique_ptr<CMainFrame> frame;
    Frame()
    {
        PanelServices services;
        services.makeTimers = env.clock.Factory();
        services.sound = &env.Sound();
        frame = std::make_unique<CMainFrame>(doc, services);
        doc.OnNewDocument();
    }
    ~Frame() { frame.reset(); }
};

// The items of a menu as the operator reads them; "-" for a separator.
QStringList Items(QMenu* menu)
{
    QStringList items;
    for (QAction* a : menu->actions())
        items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return items;
}

} // namespace

class MainMenuTest : public QObject {
    Q_OBJECT
private slots:
    void menuBarInOrder()
    {
        Frame f;
        QMenuBar* bar = f.frame->MenuBar();
        QCOMPARE(bar->actions().size(), 2);
        QMenu* file = bar->actions()[0]->menu();
        QMenu* help = bar->actions()[1]->menu();
        QCOMPARE(file->title(), QStringLiteral("ファイル(&F)"));
        QCOMPARE(Items(file), (QStringList{QStringLiteral("設定(&S)"), QStringLiteral("設定の保存"),
                                           QStringLiteral("-"), QStringLiteral("アプリケーションの終了(&X)")}));
        QCOMPARE(help->title(), QStringLiteral("ヘルプ(&H)"));
        QCOMPARE(Items(help), QStringList{QStringLiteral("バージョン情報 nimbrel(&A)...")});
        // no item of the menu has a key of its own: the settings are reached by Alt+F, S
        for (QAction* a : file->actions() + help->actions())
            QVERIFY(a->shortcut().isEmpty());
        QVERIFY(!f.frame->windowIcon().isNull());
    }

    // Every key of the accelerator table, on the command it sends.
    void acceleratorTable()
    {
        Frame f;
        const std::pair<const char*, const char*> table[] = {
            {"Ctrl+N", "ID_FILE_NEW"},    {"Ctrl+O", "ID_FILE_OPEN"},        {"Ctrl+S", "ID_FILE_SAVE"},
            {"Ctrl+Z", "ID_EDIT_UNDO"},   {"Ctrl+X", "ID_EDIT_CUT"},         {"Ctrl+C", "ID_EDIT_COPY"},
            {"Ctrl+V", "ID_EDIT_PASTE"},  {"Alt+Backspace", "ID_EDIT_UNDO"}, {"Shift+Del", "ID_EDIT_CUT"},
            {"Ctrl+Ins", "ID_EDIT_COPY"}, {"Shift+Ins", "ID_EDIT_PASTE"},    {"F6", "ID_NEXT_PANE"},
            {"Shift+F6", "ID_PREV_PANE"},
        };
        int keys = 0;
        for (QAction* a : f.frame->actions()) {
            QCOMPARE(a->shortcutContext(), Qt::WindowShortcut);
            keys += int(a->shortcuts().size());
        }
        QCOMPARE(keys, int(std::size(table)));
        for (const auto& [key, command] : table) {
            const QKeySequence seq = QKeySequence::fromString(QString::fromLatin1(key));
            QAction* found = nullptr;
            for (QAction* a : f.frame->actions())
                if (a->shortcuts().contains(seq))
                    found = a;
            QVERIFY2(found, key);
            QCOMPARE(found->objectName(), QString::fromLatin1(command));
        }
    }

    // Greyed while calibrating or monitoring, worked out as the menu drops down.
    void settingsItemsFollowTheState()
    {
        Frame f;
        QMenu* file = f.frame->MenuBar()->actions()[0]->menu();
        QAction* settings = file->actions()[0];
        QAction* save = file->actions()[1];
        emit file->aboutToShow();
        QVERIFY(settings->isEnabled() && save->isEnabled());
        f.frame->Panel()->OnMonitor();
        QVERIFY(settings->isEnabled()); // not stored: nothing changes until the menu drops down
        emit file->aboutToShow();
        QVERIFY(!settings->isEnabled() && !save->isEnabled());
        QVERIFY(file->actions()[3]->isEnabled()); // the exit stays available
        f.frame->Panel()->OnMonitor();
        emit file->aboutToShow();
        QVERIFY(settings->isEnabled() && save->isEnabled());
    }

    // The real choosers: their titles, the one filter, and a filter that hides
    // no file, also one without a dot in its name.
    void fileChoosers()
    {
        struct Seen {
            QString title, filter, proposed;
            QFileDialog::AcceptMode accept;
            QFileDialog::FileMode mode;
            QStringList patterns;
        };
        std::vector<Seen> seen;
        SetModalRunner([&](QDialog& d) {
            auto& dialog = static_cast<QFileDialog&>(d);
            auto* files = dialog.findChild<QFileSystemModel*>();
            seen.push_back({dialog.windowTitle(), dialog.nameFilters().join(QLatin1Char(';')),
                            dialog.selectedFiles().value(0).section(QLatin1Char('/'), -1), dialog.acceptMode(),
                            dialog.fileMode(), files ? files->nameFilters() : QStringList()});
            return int(QDialog::Rejected);
        });
        QVERIFY(!ChooseFile({FileChoice::Kind::Open, {}}));
        QVERIFY(!ChooseFile({FileChoice::Kind::SaveAs, QStringLiteral("Untitled")}));
        SetModalRunner({});
        QCOMPARE(seen.size(), size_t(2));
        QCOMPARE(seen[0].title, QStringLiteral("Open"));
        QCOMPARE(seen[0].accept, QFileDialog::AcceptOpen);
        QCOMPARE(seen[0].mode, QFileDialog::ExistingFile);
        QCOMPARE(seen[1].title, QStringLiteral("Save As"));
        QCOMPARE(seen[1].accept, QFileDialog::AcceptSave);
        QCOMPARE(seen[1].proposed, QStringLiteral("Untitled"));
        for (const Seen& s : seen) {
            QCOMPARE(s.filter, QStringLiteral("All Files (*.*)"));
            QCOMPARE(s.patterns, QStringList{QStringLiteral("*")});
        }
    }
};

QTEST_MAIN(MainMenuTest)
#include "MainMenuTest.moc"
