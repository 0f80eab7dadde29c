#pragma once
// The program's command line: Qt's own options (-platform, -style, -display,
// ...), which the QApplication takes for itself, and the framework's standard
// ones: --help, --version and one file, opened as the document. Nothing else.
#include <QString>
#include <QStringList>

#include <optional>

namespace nimbrel {

// Before the QApplication exists: --help and --version are answered here, on
// stdout, so that they need no display. The exit status (0) when one was
// given, else nothing.
std::optional<int> AnswerHelpOrVersion(const QStringList& arguments);

struct CommandLine {
    QString documentFile;       // empty: a new untitled document
    std::optional<int> refused; // the exit status of a refused command line (the reason is printed)
};

// What is left once the QApplication has taken its options.
CommandLine ParseCommandLine(const QStringList& arguments);

} // namespace nimbrel
