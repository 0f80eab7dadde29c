#pragma once
// The InterfaceKit board of the program, made of phidget22 channels, behind
// the board-library layer: the link calls the same ten functions and gets the
// same four handlers as with phidget21.
//
// - Inputs: eight voltage-ratio channels, 0 to 7, of one device (any, or the
//   pinned serial number). A ratio becomes the 0-1000 value of phidget21,
//   ratio x 1000 rounded; a ratio below 0 or above 1 (the input saturated, or
//   noise at the ends) counts as 0 or 1000; a NaN or an infinite ratio is no
//   value at all and is dropped, so the last value stands. Voltage channels
//   (volts) are not read: the InterfaceKit's sensors are ratiometric, and the
//   ratio is what phidget21's 0-1000 scale is.
// - With a VINT hub port given, the one input is the voltage-ratio channel of
//   the sensor on that port, presented as the input of the same number; the
//   other inputs do not exist, and there is no LED output.
// - Output 0: the device's digital-output channel 0. A request while it is
//   not attached is dropped, as phidget21 drops one without a board.
// - Attach and detach: the board is attached while at least one of its input
//   channels is; its attach is the first input channel's attach, its detach
//   the last one's detach. Inputs that do not attach send nothing; the wait at
//   the start waits for every channel (up to its time) and names on stderr
//   those that did not come.
// - Events only on change: each channel runs at the fastest data interval it
//   allows with the change trigger of phidget21 (10 on the 0-1000 scale, a
//   ratio of 0.01) unless configured; a value equal to the input's last one
//   is not passed on, so a trigger of 0 sends no stream of equal samples.
//   The first value after every attach is passed on.
// - The handlers of different channels run on the library's threads at once;
//   attach and detach are passed on one at a time, in the order of their
//   counting. After CPhidget_close has returned, no handler of the program
//   runs again, whatever the library's threads still do.
#include "backends/board/BoardLibrary.h"

#include <optional>

namespace nimbrel::phidget22 {

struct BoardOptions {
    int serial = -1;        // -1: any device
    int hubPort = -1;       // -1: the InterfaceKit's eight inputs; 0-7: the sensor on that VINT hub port
    int changeTrigger = 10; // on the 0-1000 scale; 0: every data interval
};

// The back end over the loaded library, for boards made from now on with
// `options`; null when the library cannot be used (Phidget22Api() says why).
const phidget::BoardBackend* Phidget22Backend(const BoardOptions& options);

// A ratio as the 0-1000 value the link gets; nothing for a ratio that is no value.
std::optional<int> SensorValueOfRatio(double ratio);

} // namespace nimbrel::phidget22
