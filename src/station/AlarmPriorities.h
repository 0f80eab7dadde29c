#pragma once
// The station's alarm conditions by priority, and the signal of each, after
// IEC 60601-1-8 (the standard for alarm systems of medical equipment): a
// nurse tells from across the room how urgent a tile is by its colour and
// its rate of flashing, and from the desk by the sound.
//
//   high    a bed's alarm, free flow against its order      red, 2 Hz, 50 %
//   medium  a rate off its order, its volume reached,       yellow, 0.5 Hz, 50 %
//           a bed lost while monitoring or calibrating,
//           a bedside that cannot sound while monitoring,
//           a ward bridge down, the station's own link
//           lost, the history not kept
//   low     a bag near its end, a bed lost while idle       cyan, steady
//   none    heard and well, closed, idle                    neutral, said in words
//
// The standard asks 1.4–2.8 Hz with a duty cycle of 20–60 % for high and
// 0.4–0.8 Hz for medium; both phases of a flashing tile stay readable.
// A bed with several conditions shows its highest.
#include "station/WardStation.h"

#include <cstdint>

namespace nimbrel::station {

enum class Priority { None, Low, Medium, High };

struct AlarmSignal {
    Priority priority;
    std::uint32_t back;    // 0xRRGGBB, the tile in its first (or only) phase
    std::uint32_t ink;     // the text on it
    std::uint32_t offBack; // the second phase, when it flashes
    std::uint32_t offInk;
    int periodMs; // one on and one off phase; 0: steady
    int onMs;     // of the period, in the first phase
    Sound sound;
};

// The one table of the signals, by priority.
const AlarmSignal& SignalOf(Priority p);

// A bed's highest condition, as its tile shows it and the station sounds it.
Priority BedPriority(const Bed& bed);

// The station's own conditions: its link to the broker, a bridge on the way,
// its history.
Priority StationPriority(bool linkAlarm, bool wardCutOff, bool historyFault);

} // namespace nimbrel::station
