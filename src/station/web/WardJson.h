#pragma once
// The ward as the page shows it, in one JSON message: every bed in service and
// the alarm list, high priority first, in the station's words, so the page
// holds no judgement and no text of its own about a bed. Sent whole on each
// change: a phone that missed one message is right again at the next.
//
//   {"type":"ward","ward":"4west","link":true,"cutOff":false,
//    "colours":{"high":{"back":"#d01010","ink":"#ffffff",...},...},
//    "beds":[{"name":"12","priority":"high","words":["滴下が止まっています"],"flow":"25.0 ml/h","paused":false}],
//    "alarms":[{"bed":"12","priority":"high","words":"滴下が止まっています"}]}
//
// priority: "high", "medium", "low" or "none", as the station's tile
// (AlarmPriorities.h), whose colours and rate of flashing come with it.
#include <QByteArray>

#include <cstdint>

namespace nimbrel::station {
class WardStation;
}

namespace nimbrel::station::web {

QByteArray WardSnapshot(const WardStation& station, std::int64_t nowMs);

// Sent between changes, so a page can tell a quiet ward from a dead link.
QByteArray WardBeat();

} // namespace nimbrel::station::web
