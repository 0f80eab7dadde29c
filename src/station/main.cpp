// nimbrel-station: every bed of one ward on one screen, at the nurses' desk.
//
// It reads its configuration from station.conf (StationConfig.h), keeps its
// history in $XDG_DATA_HOME/nimbrel-station/ and plays its sounds from the
// run folder beside the program. It only listens: nothing is ever sent to a
// bed. SIGTERM, SIGINT and SIGHUP end it as closing its window does.
#include "platform/TerminationSignals.h"
#include "res/StationTexts.h"
#include "station/StationApp.h"
#include "config/StationConfig.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

using namespace nimbrel;
using namespace nimbrel::station;

namespace {

// The sounds ship in run/ beside the program (the build's layout), else beside it.
QString SoundFolder()
{
    const QDir here(QCoreApplication::applicationDirPath());
    if (QFileInfo::exists(here.filePath(QStringLiteral("run/alarm.wav"))))
        return here.filePath(QStringLiteral("run"));
    return here.path();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("nimbrel-station"));

    const QString path = config::StationConfigPath();
    const config::WardConfigRead read = config::ReadStationConfig(path);
    if (!read.config) {
        std::fprintf(stderr, "%s\n", qPrintable(read.error));
        return 2;
    }

    StationApp app(*read.config, StationHistory::DefaultFolder(), SoundFolder());
    if (!app.Start())
        return 2;
    TerminationSignals termination([](int) { QApplication::quit(); });
    app.Window().show();
    return QApplication::exec();
}
