/*
 * Runs the lines of one scenario against the program on virtual time and prints what happens. The
 * constructor connects the board, sound device, messages, modal dialogs and file chooser to this
 * run and fills the tables of commands and keys. Run looks up the command of each line first, then
 * RunLinesWhile executes them in turn and calls Settle after each. A modal dialog opened by a line
 * re-enters that loop through DriveModal, with m_nextLine shared by both levels. A malformed line
 * throws ScriptFailure and ends the file with 2, while a failed check sets m_failed and the file
 * goes on.
 */
#include "ScenarioRun.h"

#include "platform/ModalDialog.h"
#include "platform/OperatorMessages.h"
#include "res/Texts.h"
#include "support/ScriptedBoard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <utility>

namespace nimbrel::scenario {

namespace {

constexpr std::int64_t kScenarioSoundLengthMs = 5000;

QString Quote(const QString& s)
{
    QString q = s;
    // Backslashes are doubled first; in the other order the ones put before quotes would be
    // doubled too. The text a"b\c becomes "a\"b\\c".
    q.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QString Hex(const QByteArray& bytes)
{
    QStringList pairs;
    // The cast keeps bytes above 7F from being formatted as negative numbers where char is signed.
    // Width 2 with a zero fill shows 10 as 0A.
    for (char c : bytes)
        pairs << QStringLiteral("%1").arg(static_cast<unsigned char>(c), 2, 16, QLatin1Char('0')).toUpper();
    return pairs.join(QLatin1Char(' '));
}

// Holds the complete line to print. The type is local to this file, so the other command tables
// raise it through Malformed.
struct ScriptFailure {
    QString message;
};

// Reads pairs of hex digits, blanks allowed between pairs.
std::optional<QByteArray> ParseHex(const std::vector<Token>& tokens, size_t from)
{
    QString digits;
    for (size_t i = from; i < tokens.size(); ++i) {
        // Each token must hold whole pairs, so 01FF 02 is three bytes but 1F2 0 is refused,
        // although its digits add up to an even number.
        if (tokens[i].quoted || tokens[i].raw.size() % 2 != 0)
            return std::nullopt;
        digits += tokens[i].raw;
    }
    QByteArray bytes;
    for (qsizetype i = 0; i < digits.size(); i += 2) {
        bool ok = false;
        const int b = digits.mid(i, 2).toInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        bytes.append(static_cast<char>(b));
    }
    // No tokens at all give an empty array and not a failure, which is how a script names an empty
    // file.
    return bytes;
}

} // namespace

QString KeyValue::Shown() const { return isString ? Quote(text) : text; }

// The sound device reads m_clock through the lambda. The clock is declared before it in the class,
// so it is built first and destroyed last.
ScenarioRun::ScenarioRun(QTextStream& out, QString fileName)
    : m_out(out), m_fileName(std::move(fileName)), m_sound([this] { return m_clock.NowMs(); }, kScenarioSoundLengthMs)
{
    auto& board = ScriptedBoard::Instance();
    board.Reset();
    // Request passes the text on to m_host, which is created further down, so nothing may reach
    // the observers before that.
    board.SetObserver([this](const std::string& what) { Request(what); });
    phidget::UseBackend(&board.Backend());
    m_sound.SetObserver([this](const std::string& what) { Request(what); });
    SetMessageSink([this](const QString& text) {
        m_lastMessage = text;
        // The count lets a script tell a repeated message from none, which the last text alone
        // cannot show.
        ++m_messageCount;
        Print(QStringLiteral("message ") + Quote(text));
    });

    PanelServices services;
    services.makeTimers = m_clock.Factory();
    // The host keeps a pointer to this member, so m_sound must stay declared before m_host to
    // outlive it.
    services.sound = &m_sound;
    m_host = std::make_unique<ProgramHost>(services);

    RegisterCoreCommands();
    RegisterCoreKeys();
    // AddCommand and AddKey overwrite an entry of the same name, so if two tables used one name,
    // the later call here would win.
    RegisterPanelCommands(*this);
    RegisterAppCommands(*this);
    RegisterDrawingKeys(*this);
    RegisterDialogCommands(*this);
    RegisterMenuCommands(*this);
    RegisterFileCommands(*this);
    RegisterWardCommands(*this);
    SetModalRunner([this](QDialog& dialog) { return DriveModal(dialog); });
    // Printed as `file-dialog "Open"` or `file-dialog "Save As" "PROPOSED"`.
    SetFileChooser([this](const FileChoice& choice) -> std::optional<QString> {
        if (choice.kind == FileChoice::Kind::Open) {
            m_lastFileDialog = {text::OpenTitle(), QString()};
            Print(QStringLiteral("file-dialog ") + Quote(text::OpenTitle()));
        } else {
            m_lastFileDialog = {text::SaveAsTitle(), choice.proposedName};
            Print(QStringLiteral("file-dialog %1 %2").arg(Quote(text::SaveAsTitle()), Quote(choice.proposedName)));
        }
        // Taking the answer out makes it serve one dialog only; the next one is cancelled unless
        // the script gives another.
        const auto answer = std::exchange(m_fileAnswer, std::nullopt);
        if (!answer)
            return std::nullopt;
        // The answer is resolved against the working directory; a path that is already absolute
        // stays as it is.
        return QDir::current().absoluteFilePath(*answer);
    });
}

ScenarioRun::~ScenarioRun()
{
    // A file that stopped on a malformed line leaves the program up: its
    // shutdown still reports to this run, so it goes first.
    if (m_host->Running())
        m_host->End();
    // The host goes before the hooks are emptied, because its end may still call them. They are
    // emptied because they capture this run and would otherwise outlive it.
    m_host.reset();
    SetModalRunner({});
    SetFileChooser({});
    SetMessageSink({});
    ScriptedBoard::Instance().SetObserver({});
    ScriptedBoard::Instance().Reset();
}

void ScenarioRun::Print(const QString& text) { m_out << text << '\n'; }

// Printed at any time, but the host keeps the text only during start-up and shutdown and drops it
// otherwise.
void ScenarioRun::Request(const std::string& what)
{
    const QString request = QString::fromStdString(what);
    Print(request);
    m_host->NoteRequest(request);
}

void ScenarioRun::Malformed(const ScriptLine& line, const QString& why) const
{
    throw ScriptFailure{QStringLiteral("%1:%2: %3: %4").arg(m_fileName).arg(line.number).arg(why, line.text)};
}

void ScenarioRun::Check(const QString& what, bool held, const QString& failure)
{
    if (held) {
        Print(what + QStringLiteral(" ok"));
    } else {
        Print(what + QStringLiteral(" FAILED ") + failure);
        m_failed = true;
    }
}

void ScenarioRun::Settle()
{
    // The cap ends the loop even when each paint asks for another. A round that painted starts
    // over, since painting may have posted new events.
    for (int round = 0; round < 1000; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        CnimbrelView* panel = Panel();
        if (panel && panel->RepaintPending()) {
            panel->FlushPendingRepaint(); // the frame the program would paint before the next input
            continue;
        }
        // At least three rounds are run, so events posted by the handlers of the first are still
        // handled. After that, board events waiting to be handed over keep the loop going.
        if (round >= 2 && (!panel || panel->HandOver().Pending() == 0))
            break;
    }
    // The main window closed by the exit command or a signal: the loop ends,
    // but only once every dialog's caller has returned. Those dialogs live on
    // the callers' stacks, and the shutdown would take them down under them.
    if (m_modalDepth == 0 && m_host->FinishIfClosed())
        Print(QStringLiteral("exit %1").arg(m_host->ExitStatus()));
}

// Two-word commands ("menu save", "click monitor") are entered whole.
std::map<QString, ScenarioRun::Command>::iterator ScenarioRun::CommandOf(const ScriptLine& line)
{
    // The line must have at least one token, since front() on an empty vector is undefined.
    QString name = line.tokens.front().raw;
    // The pair counts only if it is registered as a whole: click monitor is one name, while sound
    // ok falls back to sound with ok as its argument.
    if (line.tokens.size() >= 2 && m_commands.count(name + QLatin1Char(' ') + line.tokens[1].raw))
        name += QLatin1Char(' ') + line.tokens[1].raw;
    auto it = m_commands.find(name);
    if (it == m_commands.end())
        Malformed(line, QStringLiteral("unknown command"));
    return it;
}

void ScenarioRun::RunLinesWhile(const std::function<bool()>& open)
{
    while (m_nextLine < m_lines->size() && open()) {
        const ScriptLine& line = (*m_lines)[m_nextLine++];
        auto it = CommandOf(line);
        Print(QStringLiteral("> ") + line.text);
        it->second(line);
        Settle();
        // Thrown only now that the command has returned and the program's frames are off the
        // stack. With dialogs inside dialogs, each level catches it and passes it on in the same
        // way.
        if (m_nestedFailure)
            throw ScriptFailure{*std::exchange(m_nestedFailure, std::nullopt)};
    }
}

// The runner's stand-in for a dialog's modal loop: the dialog is shown and
// the lines that follow act on it until it closes. A dialog still open when
// the file ends is cancelled.
int ScenarioRun::DriveModal(QDialog& dialog)
{
    ++m_modalDepth;
    // Lowers the depth on every way out. While it is above zero, Settle does not run the shutdown.
    const auto leave = qScopeGuard([this] { --m_modalDepth; });
    dialog.show();
    Settle();
    // The answer is taken out before it is called, so a dialog opened from inside it does not get
    // the same answer.
    if (auto answer = std::exchange(m_nextDialogAnswer, {})) {
        answer(dialog);
    } else {
        // The enclosing dialog is put back afterwards. As a QPointer it turns null if that dialog
        // is destroyed in the meantime.
        const QPointer<QDialog> outer = std::exchange(m_openDialog, &dialog);
        try {
            RunLinesWhile([&dialog] { return dialog.isVisible(); });
        } catch (const ScriptFailure& failure) {
            m_nestedFailure = failure.message; // no exception crosses the program's code
        }
        m_openDialog = outer;
    }
    // Reached with the dialog still up when the lines ran out, one of them failed, or the prepared
    // answer did not close it. The caller then sees a rejected dialog.
    if (dialog.isVisible())
        dialog.reject();
    return dialog.result();
}

int ScenarioRun::Run(const std::vector<ScriptLine>& lines)
{
    // Points at the caller's vector, which must stay unchanged until the run is over.
    m_lines = &lines;
    m_nextLine = 0;
    try {
        // Only the names are checked here; wrong arguments come to light when their line is run,
        // after the ones before it have taken effect.
        for (const auto& line : lines)
            CommandOf(line); // an unknown command stops the file before it runs
        RunLinesWhile([] { return true; });
        if (m_host->Running())
            m_host->End(); // the file ended with the program still up
    } catch (const ScriptFailure& failure) {
        Print(failure.message);
        return 2;
    }
    return m_failed ? 1 : 0;
}

void ScenarioRun::Show()
{
    // The map is sorted, so the keys come out in name order. Those without a value at the moment
    // are skipped.
    for (const auto& [name, key] : m_keys) {
        if (auto v = key())
            Print(name + QLatin1Char('=') + v->Shown());
    }
}

void ScenarioRun::Expect(const ScriptLine& line)
{
    if (line.tokens.size() < 2)
        Malformed(line, QStringLiteral("expect needs KEY=VALUE"));
    // Collected over the whole line, so one expect reports all its wrong keys and not just the
    // first.
    QStringList failures;
    for (size_t i = 1; i < line.tokens.size(); ++i) {
        const Token& t = line.tokens[i];
        const qsizetype eq = t.raw.indexOf(QLatin1Char('='));
        // Refuses both a token without an equals sign (-1) and one with an empty name (0). Further
        // equals signs belong to the value.
        if (eq <= 0)
            Malformed(line, QStringLiteral("expect needs KEY=VALUE"));
        const QString name = t.raw.left(eq);
        const QString wantedRaw = t.raw.mid(eq + 1);
        const bool wantString = wantedRaw.startsWith(QLatin1Char('"'));
        // The offset found in raw also fits value, because the quotes come after the equals sign.
        // For message="a b" it is 7, and value from 8 on is a b.
        const QString wanted = wantString ? t.value.mid(eq + 1) : wantedRaw;
        auto it = m_keys.find(name);
        if (it == m_keys.end())
            Malformed(line, QStringLiteral("unknown key ") + name);
        // The kind must match as well as the text: messages="1" fails against the number 1, and an
        // unquoted message=hi fails against the string.
        const auto got = it->second();
        const QString wantedShown = wantString ? Quote(wanted) : wanted;
        if (!got)
            failures << QStringLiteral("%1: got nothing (not readable now), wanted %2").arg(name, wantedShown);
        else if (got->text != wanted || got->isString != wantString)
            failures << QStringLiteral("%1: got %2, wanted %3").arg(name, got->Shown(), wantedShown);
    }
    if (failures.isEmpty()) {
        Print(QStringLiteral("expect ok"));
    } else {
        for (const auto& f : failures)
            Print(QStringLiteral("expect FAILED ") + f);
        m_failed = true;
    }
}

void ScenarioRun::RegisterCoreCommands()
{
    auto beforeStart = [this](const ScriptLine& line) {
        // The flag is never cleared, so these lines are also refused after the program has ended,
        // and start works once per scenario.
        if (m_started)
            Malformed(line, QStringLiteral("only before start"));
    };
    auto intArg = [this](const ScriptLine& line, size_t i, std::int64_t lo, std::int64_t hi) {
        // A quoted number is refused, so "5" does not pass for 5.
        if (i >= line.tokens.size() || line.tokens[i].quoted)
            Malformed(line, QStringLiteral("missing number"));
        bool ok = false;
        const qlonglong v = line.tokens[i].raw.toLongLong(&ok);
        if (!ok || v < lo || v > hi)
            Malformed(line, QStringLiteral("bad number ") + line.tokens[i].raw);
        return static_cast<std::int64_t>(v);
    };

    AddCommand(QStringLiteral("settings"), [=, this](const ScriptLine& line) {
        beforeStart(line);
        if (line.tokens.size() != 11)
            Malformed(line, QStringLiteral("settings takes ten values"));
        QByteArray bytes;
        for (size_t i = 1; i <= 10; ++i) {
            const auto v = static_cast<std::uint32_t>(intArg(line, i, INT32_MIN, INT32_MAX));
            // Writes the lowest byte first: 258 becomes 02 01 00 00 and -1 becomes FF FF FF FF.
            // Ten values make 40 bytes. The unsigned type keeps the shifts free of sign extension.
            for (int s = 0; s < 32; s += 8)
                bytes.append(static_cast<char>((v >> s) & 0xFF));
        }
        QFile f(QStringLiteral("nimbrel.dat"));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            Malformed(line, QStringLiteral("cannot write nimbrel.dat"));
    });
    AddCommand(QStringLiteral("settings-bytes"), [=, this](const ScriptLine& line) {
        beforeStart(line);
        // The length is not checked, so a script can write a file shorter or longer than the 40
        // bytes of settings, or an empty one.
        const auto bytes = ParseHex(line.tokens, 1);
        if (!bytes)
            Malformed(line, QStringLiteral("bad hex"));
        QFile f(QStringLiteral("nimbrel.dat"));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(*bytes) != bytes->size())
            Malformed(line, QStringLiteral("cannot write nimbrel.dat"));
    });
    AddCommand(QStringLiteral("sound"), [=, this](const ScriptLine& line) {
        beforeStart(line);
        // A wrong number of tokens gives an empty word, which matches none of the choices and ends
        // as malformed.
        const QString what = line.tokens.size() == 2 ? line.tokens[1].raw : QString();
        if (what == QLatin1String("ok"))
            soundFile = SoundFile::Ok;
        else if (what == QLatin1String("missing"))
            soundFile = SoundFile::Missing;
        else if (what == QLatin1String("garbage"))
            soundFile = SoundFile::Garbage;
        else
            Malformed(line, QStringLiteral("sound ok|missing|garbage"));
    });
    AddCommand(QStringLiteral("board"), [=, this](const ScriptLine& line) {
        beforeStart(line);
        const QString what = line.tokens.size() == 2 ? line.tokens[1].raw : QString();
        if (what != QLatin1String("attached") && what != QLatin1String("absent"))
            Malformed(line, QStringLiteral("board attached|absent"));
        ScriptedBoard::Instance().SetAttachedAtOpen(what == QLatin1String("attached"));
    });
    AddCommand(QStringLiteral("start"), [=, this](const ScriptLine& line) {
        beforeStart(line);
        // Set before the start-up, since a dialog opened during it already runs further lines. A
        // start-up that fails counts as well, which makes the exit key readable.
        m_started = true;
        // Removes a file left in the directory, so that with sound missing there really is none.
        QFile::remove(QStringLiteral("alarm.wav"));
        if (soundFile != SoundFile::Missing) {
            QFile f(QStringLiteral("alarm.wav"));
            if (!f.open(QIODevice::WriteOnly))
                Malformed(line, QStringLiteral("cannot write alarm.wav"));
            // The length is given because the literal contains zero bytes; without it the array
            // would end after five bytes.
            f.write(soundFile == SoundFile::Ok ? QByteArray("RIFF\x24\0\0\0WAVE", 12) : QByteArray("garbage"));
        }
        if (!m_host->Start())
            Print(QStringLiteral("exit %1").arg(m_host->ExitStatus()));
    });
    AddCommand(QStringLiteral("end"), [this](const ScriptLine& line) {
        if (!m_host->Running())
            Malformed(line, QStringLiteral("the program is not running"));
        if (m_openDialog)
            Malformed(line, QStringLiteral("a dialog is open: its owner window takes no input"));
        m_host->End();
        // Printed here because Settle, which follows, finds the program no longer running and
        // prints no exit line.
        Print(QStringLiteral("exit %1").arg(m_host->ExitStatus()));
    });
    AddCommand(QStringLiteral("advance"), [=, this](const ScriptLine& line) {
        if (line.tokens.size() != 2)
            Malformed(line, QStringLiteral("advance MS"));
        // The upper bound of a quarter of the range leaves headroom for adding the step to the
        // current virtual time.
        m_clock.Advance(intArg(line, 1, 0, INT64_MAX / 4));
    });
    AddCommand(QStringLiteral("reset-counts"), [this](const ScriptLine&) {
        // The panel is optional, so the line also works before start. The count of messages is not
        // reset.
        if (auto* panel = Panel())
            panel->ResetRepaintRequests();
        ScriptedBoard::Instance().ResetCounts();
        m_sound.ResetCounts();
    });
    AddCommand(QStringLiteral("show"), [this](const ScriptLine&) { Show(); });
    AddCommand(QStringLiteral("expect"), [this](const ScriptLine& line) { Expect(line); });
    AddCommand(QStringLiteral("file"), [this](const ScriptLine& line) {
        if (line.tokens.size() != 2)
            Malformed(line, QStringLiteral("file NAME"));
        const QString name = line.tokens[1].value;
        QFile f(name);
        // The isFile test makes a directory count as absent. The command just prints this;
        // expect-file is the one that can fail.
        if (!QFileInfo(name).isFile() || !f.open(QIODevice::ReadOnly)) {
            Print(QStringLiteral("file %1 absent").arg(name));
            return;
        }
        // For an empty file the hex part is empty, and trimmed drops the blank left after the
        // name.
        Print(QStringLiteral("file %1 %2").arg(name, Hex(f.readAll())).trimmed());
    });
    AddCommand(QStringLiteral("expect-file"), [this](const ScriptLine& line) {
        if (line.tokens.size() < 2)
            Malformed(line, QStringLiteral("expect-file NAME HEX...|absent"));
        const QString name = line.tokens[1].value;
        QFile f(name);
        const bool exists = QFileInfo(name).isFile() && f.open(QIODevice::ReadOnly);
        const QByteArray got = exists ? f.readAll() : QByteArray();
        const QString gotShown = exists ? QStringLiteral("[%1]").arg(Hex(got)) : QStringLiteral("absent");
        // Only the unquoted word as the sole argument means absence; anything else is read as hex.
        if (line.tokens.size() == 3 && line.tokens[2].raw == QLatin1String("absent")) {
            Check(QStringLiteral("expect-file"), !exists,
                  QStringLiteral("%1: got %2, wanted absent").arg(name, gotShown));
            return;
        }
        const auto wanted = ParseHex(line.tokens, 2);
        if (!wanted)
            Malformed(line, QStringLiteral("bad hex"));
        // A missing file also leaves got empty, so without the exists test it would match an
        // expected empty file.
        Check(QStringLiteral("expect-file"), exists && got == *wanted,
              QStringLiteral("%1: got %2, wanted [%3]").arg(name, gotShown, Hex(*wanted)));
    });
}

void ScenarioRun::RegisterCoreKeys()
{
    auto number = [](long long v) { return KeyValue{QString::number(v), false}; };
    auto word = [](const QString& w) { return KeyValue{w, false}; };
    AddKey(QStringLiteral("message"), [this]() -> std::optional<KeyValue> { return KeyValue{m_lastMessage, true}; });
    AddKey(QStringLiteral("messages"), [this]() -> std::optional<KeyValue> {
        return KeyValue{QString::number(m_messageCount), false};
    });
    AddKey(QStringLiteral("exit"), [=, this]() -> std::optional<KeyValue> {
        // Readable only between the end of the program and the end of the scenario. Before start
        // there is no status to tell.
        if (m_host->Running() || !m_started)
            return std::nullopt;
        return number(m_host->ExitStatus());
    });
    AddKey(QStringLiteral("running"), [=, this]() -> std::optional<KeyValue> { return number(m_host->Running()); });
    AddKey(QStringLiteral("led"),
           [=]() -> std::optional<KeyValue> { return word(QString::fromStdString(ScriptedBoard::Instance().Led())); });
    AddKey(QStringLiteral("led.requests"),
           [=]() -> std::optional<KeyValue> { return number(ScriptedBoard::Instance().LedRequests()); });
    AddKey(QStringLiteral("board.opens"),
           [=]() -> std::optional<KeyValue> { return number(ScriptedBoard::Instance().Opens()); });
    AddKey(QStringLiteral("board"), [=]() -> std::optional<KeyValue> {
        return word(QString::fromStdString(ScriptedBoard::Instance().State()));
    });
    AddKey(QStringLiteral("sound"), [=, this]() -> std::optional<KeyValue> {
        // A bare word and not a string, so a script writes sound=playing without quotes.
        return word(m_sound.Playing() ? QStringLiteral("playing") : QStringLiteral("silent"));
    });
    AddKey(QStringLiteral("sound.plays"), [=, this]() -> std::optional<KeyValue> { return number(m_sound.Plays()); });
    AddKey(QStringLiteral("sound.stops"), [=, this]() -> std::optional<KeyValue> { return number(m_sound.Stops()); });
    AddKey(QStringLiteral("sound.opens"), [=, this]() -> std::optional<KeyValue> { return number(m_sound.Opens()); });
    AddKey(QStringLiteral("sound.closes"), [=, this]() -> std::optional<KeyValue> { return number(m_sound.Closes()); });
}

} // namespace nimbrel::scenario
