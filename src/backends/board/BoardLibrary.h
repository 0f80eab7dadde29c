#pragma once
// The InterfaceKit board library as the program calls it: the library's own
// function names and handler signatures, in a namespace of ours. Each call goes
// to the back end chosen at start (the vendor's library loaded at run time, the
// simulated board, no board, or the scripted board of the tests).
//
// Back ends call the registered handlers on a thread of their own. After
// CPhidget_close has returned, no handler of that handle runs again.

namespace nimbrel::phidget {

struct CPhidget;             // opaque, owned by the back end
struct CPhidgetInterfaceKit; // opaque, owned by the back end
using CPhidgetHandle = CPhidget*;
using CPhidgetInterfaceKitHandle = CPhidgetInterfaceKit*;

using AttachHandlerFn = int (*)(CPhidgetHandle phid, void* userPtr);
using DetachHandlerFn = int (*)(CPhidgetHandle phid, void* userPtr);
using ErrorHandlerFn = int (*)(CPhidgetHandle phid, void* userPtr, int errorCode, const char* errorText);
using SensorChangeHandlerFn = int (*)(CPhidgetInterfaceKitHandle ifKit, void* userPtr, int index, int value);

// A handler registered with a back end, and the user pointer it is called with.
template <typename Fn>
struct RegisteredHandler {
    Fn fn = nullptr;
    void* userPtr = nullptr;

    template <typename Handle, typename... Args>
    void Call(Handle handle, Args... args) const
    {
        if (fn)
            fn(handle, userPtr, args...);
    }
};

// The four handlers a back end keeps for its handle.
struct RegisteredHandlers {
    RegisteredHandler<AttachHandlerFn> attach;
    RegisteredHandler<DetachHandlerFn> detach;
    RegisteredHandler<ErrorHandlerFn> error;
    RegisteredHandler<SensorChangeHandlerFn> sensor;
};

// One back end: the ten entry points the program uses.
struct BoardBackend {
    const char* name;
    int (*CPhidgetInterfaceKit_create)(CPhidgetInterfaceKitHandle* phid);
    int (*CPhidget_set_OnAttach_Handler)(CPhidgetHandle phid, AttachHandlerFn fptr, void* userPtr);
    int (*CPhidget_set_OnDetach_Handler)(CPhidgetHandle phid, DetachHandlerFn fptr, void* userPtr);
    int (*CPhidget_set_OnError_Handler)(CPhidgetHandle phid, ErrorHandlerFn fptr, void* userPtr);
    int (*CPhidgetInterfaceKit_set_OnSensorChange_Handler)(CPhidgetInterfaceKitHandle phid, SensorChangeHandlerFn fptr,
                                                           void* userPtr);
    int (*CPhidget_open)(CPhidgetHandle phid, int serialNumber);
    int (*CPhidget_waitForAttachment)(CPhidgetHandle phid, int milliseconds);
    int (*CPhidgetInterfaceKit_setOutputState)(CPhidgetInterfaceKitHandle phid, int index, int state);
    int (*CPhidget_close)(CPhidgetHandle phid);
    int (*CPhidget_delete)(CPhidgetHandle phid);
};

// Chooses the back end for every later call (process-wide, as the vendor's
// library is). Null selects the back end without a board.
void UseBackend(const BoardBackend* backend);
const BoardBackend& CurrentBackend();

// The back end without a board: every open finds nothing, every wait fails.
const BoardBackend& NoBoardBackend();

int CPhidgetInterfaceKit_create(CPhidgetInterfaceKitHandle* phid);
int CPhidget_set_OnAttach_Handler(CPhidgetHandle phid, AttachHandlerFn fptr, void* userPtr);
int CPhidget_set_OnDetach_Handler(CPhidgetHandle phid, DetachHandlerFn fptr, void* userPtr);
int CPhidget_set_OnError_Handler(CPhidgetHandle phid, ErrorHandlerFn fptr, void* userPtr);
int CPhidgetInterfaceKit_set_OnSensorChange_Handler(CPhidgetInterfaceKitHandle phid, SensorChangeHandlerFn fptr,
                                                    void* userPtr);
int CPhidget_open(CPhidgetHandle phid, int serialNumber);
int CPhidget_waitForAttachment(CPhidgetHandle phid, int milliseconds);
int CPhidgetInterfaceKit_setOutputState(CPhidgetInterfaceKitHandle phid, int index, int state);
int CPhidget_close(CPhidgetHandle phid);
int CPhidget_delete(CPhidgetHandle phid);

// The generic functions take the InterfaceKit handle unchanged.
inline CPhidgetHandle AsPhidget(CPhidgetInterfaceKitHandle h) { return reinterpret_cast<CPhidgetHandle>(h); }

} // namespace nimbrel::phidget
