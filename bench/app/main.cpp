// bench-app [MINUTES]: prints the start-up, memory and drawing figures.
// MINUTES is the simulated monitoring time of the memory part (default 60).
#include "AppBench.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("SDL_AUDIODRIVER", "dummy");
    QApplication app(argc, argv);
    const int minutes = argc > 1 ? std::atoi(argv[1]) : 60;

    nimbrel::bench::FirstPaintFigures();
    nimbrel::bench::DrawTimeFigures();
    nimbrel::bench::MonitoringMemoryFigures(minutes > 0 ? minutes : 60);
    return 0;
}
