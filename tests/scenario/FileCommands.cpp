// The scenario lines that lay out files beside the settings file, so that the
// document commands can be tried on other names for it: links, hard links,
// other folders. Names are relative to the working directory.
#include "ScenarioRun.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace nimbrel::scenario {

void RegisterFileCommands(ScenarioRun& run)
{
    ScenarioRun* const r = &run;
    auto names = [r](const ScriptLine& line, size_t count, const char* usage) {
        if (line.tokens.size() != count + 1)
            r->Malformed(line, QString::fromLatin1(usage));
        QStringList out;
        for (size_t i = 1; i <= count; ++i)
            out << line.tokens[i].value;
        return out;
    };
    auto mustHold = [r](const ScriptLine& line, bool held) {
        if (!held)
            r->Malformed(line, QStringLiteral("cannot be done here"));
    };
    // `write-file NAME "TEXT"`: the file holds exactly TEXT (UTF-8).
    run.AddCommand(QStringLiteral("write-file"), [=](const ScriptLine& line) {
        const QStringList n = names(line, 2, "write-file NAME \"TEXT\"");
        QFile f(n[0]);
        const QByteArray bytes = n[1].toUtf8();
        mustHold(line, f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size());
    });
    // `symlink NAME TARGET`: NAME becomes a symbolic link to TARGET, as written.
    run.AddCommand(QStringLiteral("symlink"), [=](const ScriptLine& line) {
        const QStringList n = names(line, 2, "symlink NAME TARGET");
        mustHold(line, ::symlink(QFile::encodeName(n[1]).constData(), QFile::encodeName(n[0]).constData()) == 0);
    });
    // `hardlink NAME EXISTING`: NAME becomes another name of the file EXISTING.
    run.AddCommand(QStringLiteral("hardlink"), [=](const ScriptLine& line) {
        const QStringList n = names(line, 2, "hardlink NAME EXISTING");
        mustHold(line, ::link(QFile::encodeName(n[1]).constData(), QFile::encodeName(n[0]).constData()) == 0);
    });
    run.AddCommand(QStringLiteral("remove"), [=](const ScriptLine& line) {
        mustHold(line, ::unlink(QFile::encodeName(names(line, 1, "remove NAME")[0]).constData()) == 0);
    });
    // `chmod NAME MODE`: NAME gets the permissions MODE, in octal (0444).
    run.AddCommand(QStringLiteral("chmod"), [=](const ScriptLine& line) {
        const QStringList n = names(line, 2, "chmod NAME MODE");
        bool octal = false;
        const uint mode = n[1].toUInt(&octal, 8);
        mustHold(line, octal && mode <= 07777 && ::chmod(QFile::encodeName(n[0]).constData(), mode) == 0);
    });
    run.AddCommand(QStringLiteral("mkdir"),
                   [=](const ScriptLine& line) { mustHold(line, QDir().mkpath(names(line, 1, "mkdir NAME")[0])); });
}

} // namespace nimbrel::scenario
