#include "station/AlarmPriorities.h"

#include <array>

namespace nimbrel::station {

namespace {

// The first phase of a flashing signal is the colour of its priority; the
// second turns it inside out (red on white, yellow on near-black), so the
// two phases differ plainly in lightness and the text stays readable in both.
constexpr std::array<AlarmSignal, 4> kSignals{{
    {Priority::None, 0xf4f6f8, 0x000000, 0xf4f6f8, 0x000000, 0, 0, Sound::None},
    {Priority::Low, 0x4dd0e1, 0x000000, 0x4dd0e1, 0x000000, 0, 0, Sound::Low},
    {Priority::Medium, 0xffc107, 0x000000, 0x262626, 0xffc107, 2000, 1000, Sound::Medium},
    {Priority::High, 0xd01010, 0xffffff, 0xffffff, 0xb00000, 500, 250, Sound::High},
}};

constexpr bool InOrder()
{
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        if (static_cast<std::size_t>(kSignals[i].priority) != i)
            return false;
    return true;
}
static_assert(InOrder(), "the table is indexed by priority");

} // namespace

const AlarmSignal& SignalOf(Priority p) { return kSignals.at(static_cast<std::size_t>(p)); }

Priority BedPriority(const Bed& bed)
{
    if (bed.retired)
        return Priority::None;
    if (bed.alarm || bed.freeFlow)
        return Priority::High;
    if (bed.rateDeviation || bed.volumeReached)
        return Priority::Medium;
    // A bed lost while it watched a drip may be alarming unheard; one lost
    // while idle watches nothing yet.
    const bool watching = bed.state && bed.state->phase != Phase::Idle;
    if ((bed.IsLost() && watching) || bed.silentBedside)
        return Priority::Medium;
    if (bed.IsLost() || bed.bagLow)
        return Priority::Low;
    return Priority::None;
}

Priority StationPriority(bool linkAlarm, bool wardCutOff, bool historyFault)
{
    return linkAlarm || wardCutOff || historyFault ? Priority::Medium : Priority::None;
}

} // namespace nimbrel::station
