// The scenario lines that choose from the main window's menu and press its
// keys, and the menu's keys of `show` and `expect`.
#include "ScenarioRun.h"

#include "app/MainFrm.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QTest>

namespace nimbrel::scenario {

namespace {

CMainFrame* FrameOf(ScenarioRun& run)
{
    return run.Host().Running() && run.Host().App() ? run.Host().App()->MainFrame() : nullptr;
}

// What a menu tells as it drops down: its items' enabled state is worked out
// anew. (Without a screen to drop down on, the runner sends only that.)
void DropDown(CMainFrame& frame, const char* menuName)
{
    emit frame.findChild<QMenu*>(QString::fromLatin1(menuName))->aboutToShow();
}

QAction* Command(CMainFrame& frame, const char* id) { return frame.findChild<QAction*>(QString::fromLatin1(id)); }

} // namespace

void RegisterMenuCommands(ScenarioRun& run)
{
    ScenarioRun* const r = &run;
    auto frameOf = [r](const ScriptLine& line) {
        CMainFrame* frame = FrameOf(*r);
        if (!frame)
            r->Malformed(line, QStringLiteral("the program is not running"));
        return frame;
    };
    // Chooses an item; a greyed item does nothing, and a window under a modal
    // dialog opens no menu.
    auto choose = [r, frameOf](const char* menuName, const char* id) {
        return [r, frameOf, menuName, id](const ScriptLine& line) {
            CMainFrame* frame = frameOf(line);
            if (r->InputBlocked(frame))
                return;
            DropDown(*frame, menuName);
            if (QAction* item = Command(*frame, id); item->isEnabled())
                item->trigger();
        };
    };
    run.AddCommand(QStringLiteral("menu settings"), choose("menuFile", "ID_SETTINGS"));
    run.AddCommand(QStringLiteral("menu save"), choose("menuFile", "ID_SAVE_SETTINGS"));
    run.AddCommand(QStringLiteral("menu exit"), choose("menuFile", "ID_APP_EXIT"));
    run.AddCommand(QStringLiteral("menu about"), [r, choose](const ScriptLine& line) {
        r->AnswerNextDialog([r](QDialog& box) {
            r->Print(QStringLiteral("dialog ") + KeyValue{box.windowTitle(), true}.Shown());
            box.accept();
        });
        choose("menuHelp", "ID_APP_ABOUT")(line);
        r->AnswerNextDialog({});
    });

    // `key K`, `key K "PATH"`, `key K cancel`: one key chord on the main
    // window, where the panel or one of its buttons has the focus.
    run.AddCommand(QStringLiteral("key"), [r, frameOf](const ScriptLine& line) {
        CMainFrame* frame = frameOf(line);
        const QKeySequence chord =
            line.tokens.size() >= 2 ? QKeySequence::fromString(line.tokens[1].raw) : QKeySequence();
        if (chord.count() != 1 || chord[0].key() == Qt::Key_unknown || line.tokens.size() > 3)
            r->Malformed(line, QStringLiteral("key K [\"PATH\"|cancel]"));
        if (line.tokens.size() == 3) {
            const Token& answer = line.tokens[2];
            if (answer.quoted)
                r->AnswerFileDialog(answer.value);
            else if (answer.raw != QLatin1String("cancel"))
                r->Malformed(line, QStringLiteral("a file dialog takes \"PATH\" or cancel"));
        }
        if (!r->InputBlocked(frame)) {
            frame->activateWindow();
            QApplication::processEvents();
            QWidget* target = frame->focusWidget() ? frame->focusWidget() : frame;
            QTest::keyClick(target, chord[0].key(), chord[0].keyboardModifiers());
        }
        r->AnswerFileDialog(std::nullopt); // an answer no dialog asked for is dropped
    });

    // menu.settings, menu.save: 1 when the item is enabled as the menu drops down.
    auto itemKey = [r](const char* id) {
        return [r, id]() -> std::optional<KeyValue> {
            CMainFrame* frame = FrameOf(*r);
            if (!frame)
                return std::nullopt;
            if (!r->InputBlocked(frame))
                DropDown(*frame, "menuFile");
            return KeyValue{Command(*frame, id)->isEnabled() ? QStringLiteral("1") : QStringLiteral("0"), false};
        };
    };
    run.AddKey(QStringLiteral("menu.settings"), itemKey("ID_SETTINGS"));
    run.AddKey(QStringLiteral("menu.save"), itemKey("ID_SAVE_SETTINGS"));
    // file-dialog.title, file-dialog.name: the last file dialog's title and the name it proposed.
    run.AddKey(QStringLiteral("file-dialog.title"), [r]() -> std::optional<KeyValue> {
        return KeyValue{r->LastFileDialogTitle(), true};
    });
    run.AddKey(QStringLiteral("file-dialog.name"), [r]() -> std::optional<KeyValue> {
        return KeyValue{r->LastFileDialogName(), true};
    });
}

} // namespace nimbrel::scenario
