// The scenario lines that act on the open settings dialog, as the operator's
// mouse and keyboard do.
#include "ScenarioRun.h"

#include "settings/SetDlg.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

namespace nimbrel::scenario {

namespace {

// Where a failed confirmation leaves the operator: the control with the
// focus, and whether an edit's whole text is selected for typing over.
int FocusId(const CSetDlg& dlg) { return CSetDlg::ControlId(dlg.focusWidget()); }

// The whole text counts as selected when the selection equals the text, so an empty edit gives
// "all". A focus on something other than an edit, or no focus, gives "none".
QString Selected(const CSetDlg& dlg)
{
    auto* edit = qobject_cast<QLineEdit*>(dlg.focusWidget());
    return edit && edit->selectedText() == edit->text() ? QStringLiteral("all") : QStringLiteral("none");
}

void PrintFocus(ScenarioRun& run, const CSetDlg& dlg)
{
    run.Print(QStringLiteral("focus %1").arg(FocusId(dlg)));
    run.Print(QStringLiteral("selected ") + Selected(dlg));
}

} // namespace

void RegisterDialogCommands(ScenarioRun& run)
{
    // The commands outlive this call and copy what they capture. Copying a pointer keeps them on
    // the one run, which must outlive them; capturing the reference by value would copy the run
    // itself.
    ScenarioRun* const r = &run;
    // The dialog is looked up anew for each line, since an earlier line may have closed it.
    // Callers use the result unchecked and so rely on Malformed not returning.
    auto dialogOf = [r](const ScriptLine& line) {
        auto* dlg = qobject_cast<CSetDlg*>(r->OpenDialog());
        if (!dlg)
            r->Malformed(line, QStringLiteral("the settings dialog is not open"));
        return dlg;
    };
    // The control named by the line's first argument, of the kind the command acts on.
    auto controlOf = [r, dialogOf]<typename Kind>(const ScriptLine& line, Kind*) {
        CSetDlg* dlg = dialogOf(line);
        bool ok = false;
        const int id = line.tokens.size() >= 2 ? line.tokens[1].raw.toInt(&ok) : 0;
        // The cast also gives null for a control of another kind, so `text` with the number of a
        // list is reported like an unknown number. The second parameter serves only to choose Kind
        // and is never read.
        auto* control = ok ? qobject_cast<Kind*>(dlg->Control(id)) : nullptr;
        if (!control)
            r->Malformed(line, QStringLiteral("no such control here"));
        return control;
    };
    auto press = [r, dialogOf](int buttonId) {
        return [r, dialogOf, buttonId](const ScriptLine& line) {
            CSetDlg* dlg = dialogOf(line);
            QTest::mouseClick(dlg->Control(buttonId), Qt::LeftButton);
            // Whatever the click set off has to be finished before the dialog's visibility says
            // anything about the outcome.
            r->Settle();
            // A dialog still visible after OK has refused the confirmation, so the script's output
            // shows where the operator was left. Cancel prints nothing.
            if (buttonId == IDOK && dlg->isVisible())
                PrintFocus(*r, *dlg);
        };
    };

    run.AddCommand(QStringLiteral("text"), [=](const ScriptLine& line) {
        auto* edit = controlOf(line, static_cast<QLineEdit*>(nullptr));
        // The quotes are required, so an empty text can be given as "".
        if (line.tokens.size() != 3 || !line.tokens[2].quoted)
            r->Malformed(line, QStringLiteral("text ID \"TEXT\""));
        edit->setText(line.tokens[2].value);
    });
    run.AddCommand(QStringLiteral("select"), [=](const ScriptLine& line) {
        auto* box = controlOf(line, static_cast<QComboBox*>(nullptr));
        bool ok = false;
        const int item = line.tokens.size() == 3 ? line.tokens[2].raw.toInt(&ok) : 0;
        // -1 selects nothing. A list of three items takes -1 to 2; a missing or unreadable number
        // leaves ok false and is refused too.
        if (!ok || item < -1 || item >= box->count())
            r->Malformed(line, QStringLiteral("select ID N, N from -1 to the last item"));
        box->setCurrentIndex(item);
    });
    run.AddCommand(QStringLiteral("radio"), [=](const ScriptLine& line) {
        QTest::mouseClick(controlOf(line, static_cast<QRadioButton*>(nullptr)), Qt::LeftButton);
    });
    run.AddCommand(QStringLiteral("check"), [=](const ScriptLine& line) {
        auto* box = controlOf(line, static_cast<QCheckBox*>(nullptr));
        // Without an argument the state is empty, matches neither 0 nor 1, and the line is
        // refused.
        const QString state = line.tokens.size() == 3 ? line.tokens[2].raw : QString();
        if (state != QLatin1String("0") && state != QLatin1String("1"))
            r->Malformed(line, QStringLiteral("check 1009 0|1"));
        // A click toggles the box, so it is sent only when the state differs: `check 1009 1` on a
        // checked box does nothing.
        if (box->isChecked() != (state == QLatin1String("1")))
            QTest::mouseClick(box, Qt::LeftButton);
    });
    run.AddCommand(QStringLiteral("ok"), press(IDOK));
    run.AddCommand(QStringLiteral("cancel"), press(IDCANCEL));
    run.AddCommand(QStringLiteral("escape"), [=](const ScriptLine& line) {
        CSetDlg* dlg = dialogOf(line);
        // The key goes to the control with the focus, as from a real keyboard, and to the dialog
        // itself only when none has it.
        QWidget* target = dlg->focusWidget() ? dlg->focusWidget() : dlg;
        QTest::keyClick(target, Qt::Key_Escape);
    });
    run.AddCommand(QStringLiteral("close"), [=](const ScriptLine& line) { dialogOf(line)->close(); });

    // dialog.open: 1 while the settings dialog is open; dialog.focus and
    // dialog.selected: as printed after a failed confirmation.
    run.AddKey(QStringLiteral("dialog.open"), [r]() -> std::optional<KeyValue> {
        // Without a panel the key has no value at all, which differs from 0, a panel with no
        // settings dialog open.
        if (!r->Panel())
            return std::nullopt;
        return KeyValue{qobject_cast<CSetDlg*>(r->OpenDialog()) ? QStringLiteral("1") : QStringLiteral("0"), false};
    });
    run.AddKey(QStringLiteral("dialog.focus"), [r]() -> std::optional<KeyValue> {
        if (auto* dlg = qobject_cast<CSetDlg*>(r->OpenDialog()))
            return KeyValue{QString::number(FocusId(*dlg)), false};
        return std::nullopt;
    });
    // dialog.1000 to dialog.1010: what a control shows: an edit's text, a
    // list's selected item (-1 for none), a button's check (1 or 0).
    for (int id = 1000; id <= 1010; ++id) {
        // The number is captured by value, so each key keeps its own. A closed dialog gives a null
        // control, every cast below then fails, and the key has no value.
        run.AddKey(QStringLiteral("dialog.%1").arg(id), [r, id]() -> std::optional<KeyValue> {
            auto* dlg = qobject_cast<CSetDlg*>(r->OpenDialog());
            QWidget* control = dlg ? dlg->Control(id) : nullptr;
            if (auto* edit = qobject_cast<QLineEdit*>(control))
                return KeyValue{edit->text(), true};
            if (auto* box = qobject_cast<QComboBox*>(control))
                return KeyValue{QString::number(box->currentIndex()), false};
            // QAbstractButton is the common base of radio buttons, check boxes and push buttons,
            // so one branch serves them all.
            if (auto* button = qobject_cast<QAbstractButton*>(control))
                return KeyValue{button->isChecked() ? QStringLiteral("1") : QStringLiteral("0"), false};
            return std::nullopt;
        });
    }
    // Like dialog.focus, this can be read whenever the dialog is open, not only after a failed
    // confirmation.
    run.AddKey(QStringLiteral("dialog.selected"), [r]() -> std::optional<KeyValue> {
        if (auto* dlg = qobject_cast<CSetDlg*>(r->OpenDialog()))
            return KeyValue{Selected(*dlg), false};
        return std::nullopt;
    });
}

} // namespace nimbrel::scenario
