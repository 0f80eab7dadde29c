/*
 * Stands as a back end between the program and a real or simulated one. The program's handlers are
 * kept here and the inner back end is given the watch's own, which count the call and then pass it
 * on. Other calls go straight through, with open and close also moving the flag that tells a late
 * handler. All of it works on one shared watch, so Install must come before the program registers
 * its handlers.
 */
#include "support/BoardCallWatch.h"

namespace nimbrel::testing {

using namespace phidget;

namespace {
BoardCallWatch& W()
{
    static BoardCallWatch watch;
    return watch;
}
} // namespace

struct BoardCallWatchEntry {
    static void Note()
    {
        if (W().m_closed.load())
            ++W().m_afterClose;
    }
    static int Attach(CPhidgetHandle h, void* user)
    {
        Note();
        ++W().m_attaches;
        return W().m_attach(h, user);
    }
    static int Detach(CPhidgetHandle h, void* user)
    {
        Note();
        ++W().m_detaches;
        return W().m_detach(h, user);
    }
    static int Sensor(CPhidgetInterfaceKitHandle h, void* user, int index, int value)
    {
        Note();
        ++W().m_sensors;
        // A change on an index outside 0 to 7 still counts in the total and is passed on, but has
        // no counter of its own.
        if (index >= 0 && index < 8)
            ++W().m_sensorsOn[index];
        if (W().onSensor)
            W().onSensor(index, value);
        return W().m_sensor(h, user, index, value);
    }

    static int Create(CPhidgetInterfaceKitHandle* h) { return W().m_inner->CPhidgetInterfaceKit_create(h); }
    static int SetAttach(CPhidgetHandle h, AttachHandlerFn f, void* user)
    {
        // Stored before the inner call, since the board may call the handler as soon as it is set.
        // A null handler is passed on as null, so that Attach is not left to call an empty
        // pointer.
        W().m_attach = f;
        return W().m_inner->CPhidget_set_OnAttach_Handler(h, f ? &Attach : nullptr, user);
    }
    static int SetDetach(CPhidgetHandle h, DetachHandlerFn f, void* user)
    {
        W().m_detach = f;
        return W().m_inner->CPhidget_set_OnDetach_Handler(h, f ? &Detach : nullptr, user);
    }
    static int SetError(CPhidgetHandle h, ErrorHandlerFn f, void* user)
    {
        return W().m_inner->CPhidget_set_OnError_Handler(h, f, user);
    }
    static int SetSensor(CPhidgetInterfaceKitHandle h, SensorChangeHandlerFn f, void* user)
    {
        W().m_sensor = f;
        return W().m_inner->CPhidgetInterfaceKit_set_OnSensorChange_Handler(h, f ? &Sensor : nullptr, user);
    }
    static int Open(CPhidgetHandle h, int serial)
    {
        // Cleared before the inner open, because the attach may be reported while that call is
        // still running and would otherwise count as after the close.
        W().m_closed = false;
        return W().m_inner->CPhidget_open(h, serial);
    }
    static int Wait(CPhidgetHandle h, int ms) { return W().m_inner->CPhidget_waitForAttachment(h, ms); }
    static int Output(CPhidgetInterfaceKitHandle h, int i, int s)
    {
        return W().m_inner->CPhidgetInterfaceKit_setOutputState(h, i, s);
    }
    static int Close(CPhidgetHandle h)
    {
        // The flag is set only once the inner close has returned: a handler that runs during the
        // close is allowed.
        const int result = W().m_inner->CPhidget_close(h);
        W().m_closed = true;
        return result;
    }
    static int Delete(CPhidgetHandle h) { return W().m_inner->CPhidget_delete(h); }
};

namespace {
const BoardBackend kWatch = {
    "watch",
    BoardCallWatchEntry::Create,
    BoardCallWatchEntry::SetAttach,
    BoardCallWatchEntry::SetDetach,
    BoardCallWatchEntry::SetError,
    BoardCallWatchEntry::SetSensor,
    BoardCallWatchEntry::Open,
    BoardCallWatchEntry::Wait,
    BoardCallWatchEntry::Output,
    BoardCallWatchEntry::Close,
    BoardCallWatchEntry::Delete,
};
} // namespace

BoardCallWatch& BoardCallWatch::Install(const BoardBackend& inner)
{
    BoardCallWatch& w = W();
    // Only the address is kept, so `inner` must outlive its use by the watch.
    w.m_inner = &inner;
    w.m_closed = false;
    w.m_attaches = w.m_detaches = w.m_sensors = w.m_afterClose = 0;
    for (auto& n : w.m_sensorsOn)
        n = 0;
    w.onSensor = nullptr;
    UseBackend(&kWatch);
    return w;
}

long BoardCallWatch::SensorsOn(int index) const { return index >= 0 && index < 8 ? m_sensorsOn[index].load() : 0; }

} // namespace nimbrel::testing
