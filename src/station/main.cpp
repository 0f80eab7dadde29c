// nimbrel-station: every bed of one ward on one screen, at the nurses' desk.
//
// It reads its configuration from station.conf (StationConfig.h), keeps its
// history in $XDG_DATA_HOME/nimbrel-station/ and plays its sounds from the
// run folder beside the program in a build, or from share/nimbrel-station/
// under the prefix it was installed to. It only listens: nothing is ever sent to a
// bed. SIGTERM, SIGINT and SIGHUP end it as closing its window does.
#include "config/StationConfig.h"
#include "platform/InstanceGuard.h"
#include "platform/TerminationSignals.h"
#include "res/StationTexts.h"
#include "station/StationApp.h"
#include "station/StationCommandLine.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <optional>

using namespace nimbrel;
using namespace nimbrel::station;

namespace {

// The sounds ship in run/ beside the program (the build's layout), or in
// ../share/nimbrel-station/ (an installed tree, wherever its prefix is), else beside it.
QString SoundFolder()
{
    const QDir here(QCoreApplication::applicationDirPath());
    for (const char* folder : {"run", "../share/nimbrel-station"}) {
        const QString candidate = here.filePath(QLatin1String(folder));
        if (QFileInfo::exists(QDir(candidate).filePath(QStringLiteral("alarm.wav"))))
            return QDir::cleanPath(candidate);
    }
    return here.path();
}

QStringList Arguments(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("nimbrel-station"));
    QCoreApplication::setApplicationVersion(QStringLiteral(NIMBREL_VERSION));
    if (const std::optional<int> answered = AnswerBeforeStart(Arguments(argc, argv)))
        return *answered;
    QApplication qapp(argc, argv);
    const StartAsked asked = ReadLeftOver(QCoreApplication::arguments());
    if (asked.refused)
        return *asked.refused;

    const QString path = config::StationConfigPath();
    const config::WardConfigRead read = config::ReadStationConfig(path);
    if (!read.config) {
        std::fprintf(stderr, "%s\n", qPrintable(read.error));
        return 2;
    }

    // Two stations writing one history would keep every record twice.
    const QString historyFolder = StationHistory::DefaultFolder();
    QDir().mkpath(historyFolder);
    const InstanceGuard historyGuard =
        InstanceGuard::AcquireFile(QDir(historyFolder).filePath(QStringLiteral("station.lock")));
    if (historyGuard.GetState() == InstanceGuard::State::AlreadyRunning) {
        std::fprintf(stderr, "%s\n", qPrintable(station_text::HistoryInUse().arg(historyFolder)));
        return 2;
    }

    StationApp app(*read.config, historyFolder, SoundFolder());
    if (!app.Start())
        return 2;
    const config::StationWebRead web = config::ReadStationWeb(*read.config, path);
    if (web.web) {
        if (const QString why = app.ServeWeb(*web.web); !why.isEmpty())
            std::fprintf(stderr, "nimbrel-station: web: %s\n", qPrintable(why));
    }
    TerminationSignals termination([](int) { QApplication::quit(); });
    app.Window().ShowFitted(asked.fullScreen);
    return QApplication::exec();
}
