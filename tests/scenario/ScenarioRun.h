#pragma once
// One scenario file run against the real program on virtual time.
#include "ProgramHost.h"
#include "ScenarioScript.h"

#include "support/RecordingSoundDevice.h"
#include "support/VirtualTime.h"

#include <QDialog>
#include <QPointer>
#include <QTextStream>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace nimbrel::scenario {

// A value of `show` and `expect`: numbers and words as they stand, strings quoted.
struct KeyValue {
    QString text;
    bool isString = false;
    QString Shown() const;
};

class ScenarioRun {
public:
    ScenarioRun(QTextStream& out, QString fileName);
    ~ScenarioRun();

    // 0 when every expect held, 1 when one failed, 2 when the file could not be run.
    int Run(const std::vector<ScriptLine>& lines);

    // ---- for the command tables ----
    using Command = std::function<void(const ScriptLine&)>;
    void AddCommand(const QString& name, Command command) { m_commands[name] = std::move(command); }
    using Key = std::function<std::optional<KeyValue>()>; // nothing: not readable now
    void AddKey(const QString& name, Key key) { m_keys[name] = std::move(key); }

    [[noreturn]] void Malformed(const ScriptLine& line, const QString& why) const;
    void Print(const QString& text);
    // A request of the program to the board or the sound device: printed, and kept by the host.
    void Request(const std::string& what);
    void Check(const QString& what, bool held, const QString& failure);
    // Handles every pending event, paints included, and every board event handed over.
    void Settle();

    ProgramHost& Host() { return *m_host; }
    CnimbrelView* Panel() const { return m_host->Running() ? m_host->Panel() : nullptr; }
    VirtualClock& Clock() { return m_clock; }
    RecordingSoundDevice& Sound() { return m_sound; }
    bool Started() const { return m_started; }
    void SetStarted() { m_started = true; }

    // ---- modal dialogs ----
    // A modal dialog of the program is open while the lines after the one that
    // opened it run; they end when it closes. Null when none is open.
    QDialog* OpenDialog() const { return m_openDialog; }
    // Whether a modal dialog keeps `widget` from taking the mouse and the keys.
    bool InputBlocked(const QWidget* widget) const { return m_openDialog && widget->window() != m_openDialog; }
    // How the next modal dialog is answered instead of by the lines that follow,
    // as `menu about` closes the version box at once.
    void AnswerNextDialog(std::function<void(QDialog&)> answer) { m_nextDialogAnswer = std::move(answer); }
    // The answer to the next file dialog: a path relative to the working
    // directory, or nothing to cancel it. A dialog with no answer is cancelled.
    void AnswerFileDialog(std::optional<QString> path) { m_fileAnswer = std::move(path); }
    // The title and the proposed name of the last file dialog ("" for none).
    QString LastFileDialogTitle() const { return m_lastFileDialog.first; }
    QString LastFileDialogName() const { return m_lastFileDialog.second; }

    enum class SoundFile { Ok, Missing, Garbage };
    SoundFile soundFile = SoundFile::Ok;

private:
    void RegisterCoreCommands();
    void RegisterCoreKeys();
    void Expect(const ScriptLine& line);
    std::map<QString, Command>::iterator CommandOf(const ScriptLine& line);
    // Runs the next lines of the file while `open()` holds.
    void RunLinesWhile(const std::function<bool()>& open);
    int DriveModal(QDialog& dialog);
    void Show();

    QTextStream& m_out;
    QString m_fileName;
    VirtualClock m_clock;
    RecordingSoundDevice m_sound;
    std::unique_ptr<ProgramHost> m_host;
    std::map<QString, Command> m_commands;
    std::map<QString, Key> m_keys;
    QString m_lastMessage;
    int m_messageCount = 0;
    bool m_failed = false;
    bool m_started = false;
    const std::vector<ScriptLine>* m_lines = nullptr;
    size_t m_nextLine = 0;
    QPointer<QDialog> m_openDialog;
    int m_modalDepth = 0; // DriveModal calls on the stack
    std::function<void(QDialog&)> m_nextDialogAnswer;
    std::optional<QString> m_fileAnswer;
    std::pair<QString, QString> m_lastFileDialog;
    // A line run while a dialog was open could not be run; it ends the file
    // once the dialog's caller has returned.
    std::optional<QString> m_nestedFailure;
};

// Commands and keys of the program's windows, dialogs and menus register here too.
void RegisterPanelCommands(ScenarioRun& run);
void RegisterAppCommands(ScenarioRun& run);
void RegisterDrawingKeys(ScenarioRun& run);
void RegisterDialogCommands(ScenarioRun& run);
void RegisterMenuCommands(ScenarioRun& run);
void RegisterFileCommands(ScenarioRun& run);
void RegisterWardCommands(ScenarioRun& run);

} // namespace nimbrel::scenario
