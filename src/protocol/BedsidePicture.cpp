/*
 * Ties each picture's members into tuples of references, a settings group and a group for the
 * rest, and compares those without copying the strings. `value` and `alarmsRaised` are in neither
 * group, so a change in them alone makes no difference.
 */
#include "protocol/BedsidePicture.h"

#include <tuple>

namespace nimbrel::protocol {

namespace {
auto SettingsOf(const BedsidePicture& p)
{
    return std::tie(p.mode, p.method, p.input, p.manualLevel, p.delta, p.delayS, p.direction, p.led, p.dropsPerMl);
}
auto RestOf(const BedsidePicture& p)
{
    return std::tie(p.state, p.level, p.armed, p.alarm, p.flowMlH, p.drops, p.attached, p.soundReady, p.status1,
                    p.status2);
}
} // namespace

bool SameSettings(const BedsidePicture& a, const BedsidePicture& b) { return SettingsOf(a) == SettingsOf(b); }

bool SameApartFromValue(const BedsidePicture& a, const BedsidePicture& b)
{
    return SameSettings(a, b) && RestOf(a) == RestOf(b);
}

} // namespace nimbrel::protocol
