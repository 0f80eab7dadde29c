#pragma once
// bench-alarm: how close to its due time the alarm comes, for the panel's
// timers in this process and for the whole program on SDL's disk driver.
#include <algorithm>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace nimbrel::bench {

inline std::int64_t MonotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

struct Spread {
    std::size_t n = 0;
    double min = 0, median = 0, p99 = 0, max = 0;
};

inline Spread SpreadOf(std::vector<double> v)
{
    Spread s;
    s.n = v.size();
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    const auto at = [&](double p) {
        return v[std::min(v.size() - 1, static_cast<std::size_t>(p * (v.size() - 1) + 0.5))];
    };
    s.min = v.front();
    s.median = at(0.5);
    s.p99 = at(0.99);
    s.max = v.back();
    return s;
}

struct Options {
    std::vector<int> delaysMs{1000, 10000, 60000};
    std::string program;     // the program measured
    std::string compareWith; // another build of it, measured in the same run; may be empty
    std::string alarmWav;
    std::string unbufferedShim;
};

// Both run at once: the program's runs on threads of their own, the timers on this thread.
void TimerFigures(const Options& options);
class ProgramRuns;
ProgramRuns* StartProgramRuns(const Options& options);
void FinishProgramRuns(ProgramRuns* runs);

} // namespace nimbrel::bench
