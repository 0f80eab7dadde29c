#pragma once
// A back end that passes every call on to another and watches the handlers on
// their way to the program: it counts them, lets a stamp be taken of each
// sensor change as the board makes it, and notes every handler that runs after
// a close has returned.
#include "backends/board/BoardLibrary.h"

#include <atomic>
#include <functional>

namespace nimbrel::testing {

class BoardCallWatch {
public:
    // Puts the watch between the program and `inner`, counts at 0.
    static BoardCallWatch& Install(const phidget::BoardBackend& inner);

    long Attaches() const { return m_attaches.load(); }
    long Detaches() const { return m_detaches.load(); }
    long Sensors() const { return m_sensors.load(); }
    long SensorsOn(int index) const;
    long AfterClose() const { return m_afterClose.load(); }

    // Runs on the board's thread for each sensor change, before the program's
    // handler; set it before the board is opened.
    std::function<void(int index, int value)> onSensor;

private:
    friend struct BoardCallWatchEntry;
    const phidget::BoardBackend* m_inner = nullptr;
    phidget::AttachHandlerFn m_attach = nullptr;
    phidget::DetachHandlerFn m_detach = nullptr;
    phidget::SensorChangeHandlerFn m_sensor = nullptr;
    std::atomic<bool> m_closed{false};
    std::atomic<long> m_attaches{0}, m_detaches{0}, m_sensors{0}, m_afterClose{0};
    std::atomic<long> m_sensorsOn[8] = {};
};

} // namespace nimbrel::testing
