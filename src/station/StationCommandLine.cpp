/*
 * Splits the reading of the command line around the making of the QApplication. AnswerBeforeStart
 * sees the whole line first and gives a process status when the program should end there, or
 * nothing when the start goes on. ReadLeftOver looks at what remained once Qt took its own
 * options, and accepts --fullscreen alone. Refusals go through Refuse, so each is told on stderr
 * and ends with the same status.
 */
#include "station/StationCommandLine.h"

#include "station/web/PasswordFile.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace nimbrel::station {

namespace {

// Status for a command line that makes no sense, as other command-line tools use it.
constexpr int kUsageError = 2;

int Refuse(const QString& why)
{
    std::fprintf(stderr, "nimbrel-station: %s (nimbrel-station --help lists the options)\n", qPrintable(why));
    return kUsageError;
}

// One line of standard input, without its end; not echoed when typed at a terminal.
QString ReadPassword()
{
    termios saved{};
    // With a pipe or a file as input this is false: nothing is prompted and no terminal setting is
    // touched.
    const bool terminal = isatty(STDIN_FILENO) == 1 && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        std::fputs("Password: ", stderr);
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // TCSAFLUSH also discards what was typed but not yet read, so keys pressed before the echo
        // went off do not get into the password.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    // `c` stays an int so that EOF is told apart from a byte of 0xFF. Input that ends without a
    // newline still counts as a line.
    for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar())
        line.push_back(static_cast<char>(c));
    if (terminal) {
        // The terminal keeps its settings after the process ends: without this the user's shell
        // would stay without echo.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputs("\n", stderr);
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    QString password = QString::fromUtf8(line);
    std::fill(line.begin(), line.end(), '\0');
    return password;
}

int SetNursePassword(const QStringList& arguments)
{
    // Four with the program's own name: program, --passwd, FILE, NAME. Checked before the password
    // is read, so a wrong line is refused without waiting for input.
    if (arguments.size() != 4)
        return Refuse(QStringLiteral("--passwd takes a file and a user's name, and the password on standard input"));
    const QString& file = arguments.at(2);
    const QString& name = arguments.at(3);
    const QString why = web::SetPassword(file, name, ReadPassword());
    if (!why.isEmpty()) {
        std::fprintf(stderr, "nimbrel-station: --passwd: %s\n", qPrintable(why));
        return 1;
    }
    std::fprintf(stderr, "nimbrel-station: the password of '%s' is set in %s\n", qPrintable(name), qPrintable(file));
    return 0;
}

const QString kFullScreen = QStringLiteral("--fullscreen");

} // namespace

std::optional<int> AnswerBeforeStart(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Every bed of one ward on one screen, at the nurses' desk.\n"
                       "The broker, the ward and the login are read from station.conf\n"
                       "($NIMBREL_STATION_CONF, else $XDG_CONFIG_HOME/nimbrel/station.conf)."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addOption(QCommandLineOption(QStringLiteral("passwd"),
                                        QStringLiteral("Sets the password of a nurse of the ward's page in the users "
                                                       "file, reading it from standard input; then ends."),
                                        QStringLiteral("FILE NAME")));
    // The option added above only gives the help its text: a parser option takes one value, not
    // two, so the arguments are read by position here. Anywhere but first, --passwd reaches the
    // loop below and is refused as unknown.
    if (arguments.size() > 1 && arguments.at(1) == QLatin1String("--passwd"))
        return SetNursePassword(arguments);
    parser.addOption(QCommandLineOption(
        kFullScreen.mid(2),
        QStringLiteral("The whole screen, without a title bar (a kiosk without a window manager).")));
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
        // So -platform passes, for the QApplication to take, while --platform is refused here,
        // before a display is needed.
        if (a.startsWith(QLatin1String("--")) && a != kFullScreen)
            return Refuse(QStringLiteral("unknown option '%1'").arg(a));
    }
    return std::nullopt;
}

StartAsked ReadLeftOver(const QStringList& arguments)
{
    StartAsked asked;
    for (const QString& a : arguments.mid(1)) {
        if (a == kFullScreen) {
            asked.fullScreen = true;
            continue;
        }
        // The first unknown argument ends the walk, so one reason is told and not one for each.
        asked.refused = Refuse(QStringLiteral("unknown argument '%1'").arg(a));
        break;
    }
    return asked;
}

} // namespace nimbrel::station
