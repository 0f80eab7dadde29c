// The scenario lines and keys of the application around the panel: another
// running instance, the command line's file, the main window's caption and
// the termination signals.
#include "ScenarioRun.h"

#include <algorithm>
#include <csignal>
#include <iterator>
#include <vector>

namespace nimbrel::scenario {

void RegisterAppCommands(ScenarioRun& run)
{
    ScenarioRun* const r = &run;
    run.AddCommand(QStringLiteral("instance-running"), [r](const ScriptLine& line) {
        if (r->Started())
            r->Malformed(line, QStringLiteral("only before start"));
        r->Host().HoldGuardElsewhere();
    });
    // `command-line "FILE"`: the program is started with FILE as its argument.
    run.AddCommand(QStringLiteral("command-line"), [r](const ScriptLine& line) {
        if (r->Started())
            r->Malformed(line, QStringLiteral("only before start"));
        if (line.tokens.size() != 2 || !line.tokens[1].quoted)
            r->Malformed(line, QStringLiteral("command-line \"FILE\""));
        r->Host().SetDocumentFile(line.tokens[1].value);
    });
    // `signal TERM|INT|HUP ...`: each signal is raised in the running program
    // in turn, before it handles any event (a second Ctrl+C: `signal INT INT`).
    run.AddCommand(QStringLiteral("signal"), [r](const ScriptLine& line) {
        static const std::pair<const char*, int> kNames[] = {{"TERM", SIGTERM}, {"INT", SIGINT}, {"HUP", SIGHUP}};
        if (!r->Host().Running())
            r->Malformed(line, QStringLiteral("the program is not running"));
        if (line.tokens.size() < 2)
            r->Malformed(line, QStringLiteral("signal TERM|INT|HUP ..."));
        std::vector<int> raised;
        for (size_t i = 1; i < line.tokens.size(); ++i) {
            const auto known = std::find_if(std::begin(kNames), std::end(kNames), [&](const auto& entry) {
                return line.tokens[i].raw == QLatin1String(entry.first);
            });
            if (known == std::end(kNames))
                r->Malformed(line, QStringLiteral("signal TERM|INT|HUP ..."));
            raised.push_back(known->second);
        }
        for (int signal : raised)
            std::raise(signal); // the handler only writes into its pipe; the loop does the rest
    });
    // The requests of the last start-up and shutdown, in order: "board open, led on, sound open".
    run.AddKey(QStringLiteral("startup"), [r]() -> std::optional<KeyValue> {
        return KeyValue{r->Host().StartupRequests().join(QStringLiteral(", ")), true};
    });
    run.AddKey(QStringLiteral("shutdown"), [r]() -> std::optional<KeyValue> {
        return KeyValue{r->Host().ShutdownRequests().join(QStringLiteral(", ")), true};
    });
    run.AddKey(QStringLiteral("caption"), [r]() -> std::optional<KeyValue> {
        if (QWidget* window = r->Host().MainWindow())
            return KeyValue{window->windowTitle(), true};
        return std::nullopt;
    });
}

} // namespace nimbrel::scenario
