// The scenario lines that choose from the main window's menu.
#include "ScenarioRun.h"

namespace nimbrel::scenario {

void RegisterMenuCommands(ScenarioRun& run)
{
    ScenarioRun* const r = &run;
    // A greyed item does nothing; a window under a modal dialog opens no menu.
    auto idleOnly = [r](void (CnimbrelView::*command)()) {
        return [r, command](const ScriptLine& line) {
            CnimbrelView* panel = r->Panel();
            if (!panel)
                r->Malformed(line, QStringLiteral("the program is not running"));
            if (!r->InputBlocked(panel) && panel->OnUpdateIdleOnly())
                (panel->*command)();
        };
    };
    run.AddCommand(QStringLiteral("menu settings"), idleOnly(&CnimbrelView::OnSettings));
    run.AddCommand(QStringLiteral("menu save"), idleOnly(&CnimbrelView::OnSaveSettings));
}

} // namespace nimbrel::scenario
