// bench-alarm [--long] [--compare PROGRAM] [--timers-only] [--delays S,S,...]
//   --long      adds the delay of 300 s (the run then takes some five and a half minutes)
//   --compare   also runs another build of the program, in the same run
//   --delays    other delays, in seconds
// NIMBREL_BENCH_COMPARE in the environment stands for --compare.
#include "AlarmBench.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

using namespace nimbrel::bench;

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Options options;
    options.program = NIMBREL_PROGRAM;
    options.alarmWav = NIMBREL_ALARM_WAV;
    options.unbufferedShim = NIMBREL_UNBUFFERED_SHIM;
    options.compareWith = qEnvironmentVariable("NIMBREL_BENCH_COMPARE").toStdString();
    bool programToo = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--long") == 0)
            options.delaysMs.push_back(300000);
        else if (std::strcmp(argv[i], "--compare") == 0 && i + 1 < argc)
            options.compareWith = argv[++i];
        else if (std::strcmp(argv[i], "--timers-only") == 0)
            programToo = false;
        else if (std::strcmp(argv[i], "--delays") == 0 && i + 1 < argc) {
            options.delaysMs.clear();
            for (const QByteArray& d : QByteArray(argv[++i]).split(','))
                options.delaysMs.push_back(std::max(1, d.toInt()) * 1000);
        }
    }
    std::printf("bench-alarm: how late the alarm comes, for delays of");
    for (int d : options.delaysMs)
        std::printf(" %d s", d / 1000);
    std::printf(" (target: p99 of the timers < 2 ms; the program within one SDL buffer)\n");
    ProgramRuns* runs = programToo ? StartProgramRuns(options) : nullptr;
    TimerFigures(options);
    if (runs)
        FinishProgramRuns(runs);
    return 0;
}
