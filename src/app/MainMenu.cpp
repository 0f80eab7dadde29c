#include "app/MainMenu.h"

#include "app/AboutDlg.h"
#include "app/DocumentCommands.h"
#include "app/MainFrm.h"
#include "res/AppIcon.h"
#include "res/Texts.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <initializer_list>

namespace nimbrel {

namespace {

using Handler = void (*)(CMainFrame&);

struct Accelerator {
    const char* command;
    std::initializer_list<QKeyCombination> keys;
    Handler handler; // null: the key reaches no handler and does nothing
};

// Accelerator table 128, by command; a command may have more than one key.
const Accelerator kAccelerators[] = {
    {"ID_FILE_NEW", {Qt::CTRL | Qt::Key_N}, &OnFileNew},
    {"ID_FILE_OPEN", {Qt::CTRL | Qt::Key_O}, &OnFileOpen},
    {"ID_FILE_SAVE", {Qt::CTRL | Qt::Key_S}, &OnFileSave},
    {"ID_EDIT_UNDO", {Qt::CTRL | Qt::Key_Z, Qt::ALT | Qt::Key_Backspace}, nullptr},
    {"ID_EDIT_CUT", {Qt::CTRL | Qt::Key_X, Qt::SHIFT | Qt::Key_Delete}, nullptr},
    {"ID_EDIT_COPY", {Qt::CTRL | Qt::Key_C, Qt::CTRL | Qt::Key_Insert}, nullptr},
    {"ID_EDIT_PASTE", {Qt::CTRL | Qt::Key_V, Qt::SHIFT | Qt::Key_Insert}, nullptr},
    // The panes of a split view; the panel is never split.
    {"ID_NEXT_PANE", {QKeyCombination(Qt::Key_F6)}, nullptr},
    {"ID_PREV_PANE", {Qt::SHIFT | Qt::Key_F6}, nullptr},
};

QAction* AddCommand(QWidget& owner, const char* command, const QString& text = {})
{
    auto* action = new QAction(text, &owner);
    action->setObjectName(QString::fromLatin1(command));
    return action;
}

void AddFileMenu(CMainFrame& frame)
{
    QMenu* menu = frame.MenuBar()->addMenu(text::MenuFile());
    menu->setObjectName(QStringLiteral("menuFile"));

    QAction* settings = AddCommand(*menu, "ID_SETTINGS", text::MenuSettings());
    QAction* save = AddCommand(*menu, "ID_SAVE_SETTINGS", text::MenuSaveSettings());
    QAction* exit = AddCommand(*menu, "ID_APP_EXIT", text::MenuExit());
    menu->addAction(settings);
    menu->addAction(save);
    menu->addSeparator();
    menu->addAction(exit);

    CnimbrelView* panel = frame.Panel();
    QObject::connect(settings, &QAction::triggered, panel, &CnimbrelView::OnSettings);
    QObject::connect(save, &QAction::triggered, panel, &CnimbrelView::OnSaveSettings);
    // As the close box does; no question is asked and nothing is saved.
    QObject::connect(exit, &QAction::triggered, &frame, &QWidget::close);

    // Not stored: decided anew each time the menu drops down.
    QObject::connect(menu, &QMenu::aboutToShow, panel, [panel, settings, save] {
        settings->setEnabled(panel->OnUpdateIdleOnly());
        save->setEnabled(panel->OnUpdateIdleOnly());
    });
}

void AddHelpMenu(CMainFrame& frame)
{
    QMenu* menu = frame.MenuBar()->addMenu(text::MenuHelp());
    menu->setObjectName(QStringLiteral("menuHelp"));
    QAction* about = AddCommand(*menu, "ID_APP_ABOUT", text::MenuAbout());
    menu->addAction(about);
    QObject::connect(about, &QAction::triggered, &frame, [&frame] { OnAppAbout(&frame); });
}

void AddAccelerators(CMainFrame& frame)
{
    for (const Accelerator& a : kAccelerators) {
        QAction* action = AddCommand(frame, a.command);
        QList<QKeySequence> keys;
        for (QKeyCombination key : a.keys)
            keys << QKeySequence(key);
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut); // the panel or one of its buttons has the focus
        frame.addAction(action);
        if (const Handler handler = a.handler)
            QObject::connect(action, &QAction::triggered, &frame, [&frame, handler] { handler(frame); });
    }
}

} // namespace

void LoadFrameResources(CMainFrame& frame)
{
    frame.setWindowIcon(AppIcon());
    AddFileMenu(frame);
    AddHelpMenu(frame);
    AddAccelerators(frame);
}

} // namespace nimbrel
