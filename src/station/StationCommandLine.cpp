#include "station/StationCommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

namespace nimbrel::station {

namespace {

// Status for a command line that makes no sense, as other command-line tools use it.
constexpr int kUsageError = 2;

int Refuse(const QString& why)
{
    std::fprintf(stderr, "nimbrel-station: %s (nimbrel-station --help lists the options)\n", qPrintable(why));
    return kUsageError;
}

} // namespace

std::optional<int> AnswerBeforeStart(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Every bed of one ward on one screen, at the nurses' desk.\n"
        "The broker, the ward and the login are read from station.conf\n"
        "($NIMBREL_STATION_CONF, else $XDG_CONFIG_HOME/nimbrel/station.conf)."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    // Qt's own options are unknown here and make parse() fail; the two asked
    // for are still seen.
    parser.parse(arguments);
    if (parser.isSet(help)) {
        // Without an application object the parser cannot name the program.
        QString text = parser.helpText();
        text.replace(QLatin1String("<executable_name>"), QCoreApplication::applicationName());
        std::fputs(qPrintable(text), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                    qPrintable(QCoreApplication::applicationVersion()));
        return 0;
    }
    // Qt's options have one dash; a double-dash one is ours, and unknown.
    for (const QString& a : arguments.mid(1)) {
        if (a.startsWith(QLatin1String("--")))
            return Refuse(QStringLiteral("unknown option '%1'").arg(a));
    }
    return std::nullopt;
}

std::optional<int> RefuseLeftOver(const QStringList& arguments)
{
    if (arguments.size() <= 1)
        return std::nullopt;
    return Refuse(QStringLiteral("unknown argument '%1'").arg(arguments.at(1)));
}

} // namespace nimbrel::station
