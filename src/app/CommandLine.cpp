#include "app/CommandLine.h"

#include "res/Texts.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

namespace nimbrel {

namespace {

// Status for a command line that makes no sense, as other command-line tools use it.
constexpr int kUsageError = 2;

struct Parser {
    QCommandLineParser parser;
    QCommandLineOption help{parser.addHelpOption()};
    QCommandLineOption version{parser.addVersionOption()};

    Parser()
    {
        parser.setApplicationDescription(text::CommandLineDescription());
        parser.addPositionalArgument(QStringLiteral("file"), text::CommandLineFile(), QStringLiteral("[file]"));
    }
};

int Refuse(const QString& why)
{
    std::fprintf(stderr, "%s\n", qPrintable(text::CommandLineRefused().arg(why)));
    return kUsageError;
}

} // namespace

std::optional<int> AnswerHelpOrVersion(const QStringList& arguments)
{
    Parser p;
    // Qt's own options are unknown here and make parse() fail; the two asked
    // for are still seen.
    p.parser.parse(arguments);
    if (p.parser.isSet(p.help)) {
        std::fputs(qPrintable(p.parser.helpText()), stdout);
        return 0;
    }
    if (p.parser.isSet(p.version)) {
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                    qPrintable(QCoreApplication::applicationVersion()));
        return 0;
    }
    return std::nullopt;
}

CommandLine ParseCommandLine(const QStringList& arguments)
{
    Parser p;
    CommandLine line;
    if (!p.parser.parse(arguments)) {
        line.refused = Refuse(p.parser.errorText());
        return line;
    }
    // Qt's own options are known only now: process() lists them, then ends the program.
    if (p.parser.isSet(QStringLiteral("help-all")))
        p.parser.process(arguments);
    const QStringList files = p.parser.positionalArguments();
    if (files.size() > 1)
        line.refused = Refuse(text::CommandLineOneFile());
    else if (files.size() == 1 && files.constFirst().isEmpty())
        line.refused = Refuse(text::CommandLineEmptyFile());
    else if (files.size() == 1)
        line.documentFile = files.constFirst();
    return line;
}

} // namespace nimbrel
